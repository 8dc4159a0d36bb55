#!/usr/bin/env bash
# The collection's tests: its unit tests, then the collection built and installed from its tarball
# as a user would, offline, and playbooks run against five hosts on this machine (each with an
# installation directory and answers of its own), every outcome checked from outside Ansible: in
# the installation directories, in the per-host results the tree callback writes, and in what
# ansible-playbook prints.
#
#   ansible/tests/run.sh ZARN_SETUP [SCRATCH_DIR]
#
# Exits 77 (skipped) when ansible-playbook or ansible-galaxy is not installed.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 ZARN_SETUP [SCRATCH_DIR]" >&2
  exit 64
fi
for tool in ansible-playbook ansible-galaxy python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (apt-get install ansible-core)"
    exit 77
  fi
done

collection=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -x "$program" ] || { echo "$0: $1 is not an executable" >&2; exit 64; }
if [ $# -eq 2 ]; then
  scratch=$2
  rm -rf "$scratch"
  mkdir -p "$scratch"
  scratch=$(cd "$scratch" && pwd)
else
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
fi

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
step() { echo "== $*"; }

step "unit tests"
python3 -m unittest discover -s "$collection/tests/unit" || fail "unit tests"

step "build and install the collection offline"
ansible-galaxy collection build "$collection" --output-path "$scratch/dist" >/dev/null ||
  { echo "FAILED: ansible-galaxy collection build"; exit 1; }
ansible-galaxy collection install --offline -p "$scratch/collections" \
  "$scratch"/dist/zarn-agent-*.tar.gz >/dev/null 2>&1 ||
  { echo "FAILED: ansible-galaxy collection install"; exit 1; }

# Ansible kept to the scratch directory: its configuration, its temporary files (the module's own
# too, through TMPDIR), its home; nothing from the user's.
mkdir -p "$scratch/tmp/local" "$scratch/tmp/remote" "$scratch/tmp/system" "$scratch/home"
cat >"$scratch/ansible.cfg" <<EOF
[defaults]
inventory = $scratch/inventory.yml
local_tmp = $scratch/tmp/local
remote_tmp = $scratch/tmp/remote
interpreter_python = auto_silent
retry_files_enabled = False
forks = 5
nocolor = True
callbacks_enabled = tree

[connection]
pipelining = True
EOF
export ANSIBLE_CONFIG=$scratch/ansible.cfg
export ANSIBLE_COLLECTIONS_PATH=$scratch/collections
export ANSIBLE_HOME=$scratch/home
export HOME=$scratch/home
export TMPDIR=$scratch/tmp/system

step "ansible-doc renders both modules, the answers' keys with their types"
for module in configure check; do
  if ansible-doc "zarn.agent.$module" >"$scratch/doc-$module.txt" 2>&1; then
    for part in 'OPTIONS' 'EXAMPLES:' 'RETURN VALUES:' '= directory'; do
      grep -q -e "$part" "$scratch/doc-$module.txt" ||
        fail "ansible-doc zarn.agent.$module shows no $part"
    done
  else
    fail "ansible-doc zarn.agent.$module: $(cat "$scratch/doc-$module.txt")"
  fi
done
python3 - "$scratch/doc-configure.txt" "$collection/plugins/module_utils" <<'EOF' ||
import re, sys
text = open(sys.argv[1]).read()
sys.path.insert(0, sys.argv[2])
from zarn_setup import ANSWER_KEYS as keys
answers = text[text.index('= answers'):]
answers = answers[answers.index('SUBOPTIONS:'):]
for key in keys:
    shown = re.search(r'[-=] ' + re.escape(key) + r'\n(.*?)\n\s*type: (\w+)', answers, re.S)
    if not shown or shown.group(2) != 'str':
        sys.exit('%s: %s' % (key, shown.group(0) if shown else 'not shown'))
EOF
  fail "ansible-doc zarn.agent.configure: the answers' keys are not suboptions of type str"

# zarn-setup as the modules run it, watched: its command line is kept, and while it runs every
# process's command line and every file in Ansible's temporary directories are searched for the
# answers (each host's organisation holds "Confidential"; the pattern is written so that the
# search's own command line does not match), which must be on its standard input only. Each
# report it prints is kept, to be held against the report's schema at the end. It is also on
# PATH, for the host that leaves `executable` to its default.
mkdir -p "$scratch/bin" "$scratch/watch/reports"
cat >"$scratch/bin/zarn-setup" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$scratch/watch/argv"
for f in /proc/[0-9]*/cmdline; do tr '\\0' ' ' <"\$f" 2>/dev/null; echo; done |
  grep -e 'Confid[e]ntial' >>"$scratch/watch/cmdlines"
grep -rl -e 'Confid[e]ntial' "$scratch/tmp" >>"$scratch/watch/tmpfiles" 2>/dev/null
report=\$(mktemp "$scratch/watch/reports/XXXXXX")
"$program" "\$@" >"\$report"
status=\$?
cat "\$report"
exit \$status
EOF
chmod +x "$scratch/bin/zarn-setup"
export PATH=$scratch/bin:$PATH

hosts=(host1 host2 host3 host4 host5)

# The host's variables: its directory and answers (JSON is YAML), with any "key=value" given
# replacing an answer. host1 also gives the receiving URLs and the partner's certificate file, and
# finds zarn-setup on PATH; the others name it.
write_host() {
  local host=$1
  shift
  python3 - "$scratch" "$host" "$@" <<'EOF'
import json, sys
scratch, host, overrides = sys.argv[1], sys.argv[2], sys.argv[3:]
n = host[len('host'):]
answers = {
    'as2-name': 'SITE%sAS2' % n,
    'external-address': '203.0.113.%s:4080' % n,
    'internal-address': '10.0.0.%s:4080' % n,
    'notification-address': 'as2-alerts@site%s.example' % n,
    'test-server-certificate': 'SITE%s-Tovak' % n,
    'partner-certificate': 'SITE%s-Rararar' % n,
    'state-code': 'TX',
    'city': 'Austin',
    'organization': 'Confidential%sOrg' % n,
}
variables = {'zarn_directory': '%s/hosts/%s' % (scratch, host)}
if host == 'host1':
    answers.update({'test-server-url': 'https://tovak.example/as2',
                    'partner-url': 'https://as2.rararar.example/receive',
                    'partner-certificate-file': 'rararar-2026.cer'})
else:
    variables['zarn_executable'] = scratch + '/bin/zarn-setup'
for override in overrides:
    # "key=" with nothing after it takes the key out of the inventory.
    key, value = override.split('=', 1)
    if value:
        answers[key] = value
    else:
        answers.pop(key, None)
variables['zarn_answers'] = answers
with open('%s/host_vars/%s.json' % (scratch, host), 'w') as f:
    json.dump(variables, f, indent=2)
EOF
}

mkdir -p "$scratch/host_vars" "$scratch/hosts"
{
  echo "fleet:"
  echo "  hosts:"
  for host in "${hosts[@]}"; do
    echo "    $host: {ansible_connection: local}"
  done
} >"$scratch/inventory.yml"
for host in "${hosts[@]}"; do write_host "$host"; done

cat >"$scratch/setup.yml" <<'EOF'
- hosts: fleet
  gather_facts: false
  tasks:
    - zarn.agent.configure:
        directory: "{{ zarn_directory }}"
        answers: "{{ zarn_answers }}"
        executable: "{{ zarn_executable | default(omit) }}"
        owner: "{{ zarn_owner | default(omit) }}"
        group: "{{ zarn_group | default(omit) }}"
        mode: "{{ zarn_mode | default(omit) }}"
        return_answers: "{{ return_answers | default(false) }}"
EOF
# The module's first name, in a playbook written before it changed.
sed 's/zarn\.agent\.configure:/zarn.agent.setup:/' "$scratch/setup.yml" >"$scratch/old-name.yml"
cat >"$scratch/check.yml" <<'EOF'
- hosts: fleet
  gather_facts: false
  tasks:
    - zarn.agent.check:
        directory: "{{ zarn_directory }}"
        executable: "{{ zarn_executable | default(omit) }}"
        fail_on_findings: "{{ fail_on_findings | default(true) }}"
        ignore: "{{ ignore_kinds | default([]) }}"
        warn_days: "{{ warn_days | default(omit) }}"
EOF

# play NAME PLAYBOOK [OPTIONS...]: runs it; its output goes to NAME.out, each host's result to
# NAME.tree/HOST, its exit status to $status.
play() {
  local name=$1
  shift
  ANSIBLE_CALLBACK_TREE_DIR=$scratch/$name.tree ansible-playbook "$@" >"$scratch/$name.out" 2>&1
  status=$?
  last=$name
}

# The recap's count for a host: recap HOST changed|failed|ok.
recap() {
  sed -n "s/^$1 *:.* $2=\([0-9]*\).*/\1/p" "$scratch/$last.out"
}

# expect_recap WHAT "host1 host2 ..." : those hosts have WHAT=1 in the recap, the others 0.
expect_recap() {
  local what=$1 hosts_with=" $2 " host want got
  for host in "${hosts[@]}"; do
    want=0
    case "$hosts_with" in *" $host "*) want=1 ;; esac
    got=$(recap "$host" "$what")
    [ "$got" = "$want" ] || fail "$last: $host: $what=$got, expected $want"
  done
}

# result HOST PYTHON-EXPRESSION: the expression over the host's result `r`, printed.
result() {
  python3 - "$scratch/$last.tree/$1" "$2" <<'EOF'
import json, sys
with open(sys.argv[1]) as f:
    r = json.load(f)
print(eval(sys.argv[2]))
EOF
}

# expect_result HOST PYTHON-CONDITION DESCRIPTION
expect_result() {
  [ "$(result "$1" "$2" 2>&1)" = True ] || fail "$last: $1: $3 ($(result "$1" r 2>&1))"
}

# Every entry below the hosts' directories with its inode, and for what is not a directory its
# size, time and link target: a file that is replaced gets a new inode. (A directory's time
# changes with the lock file a run takes in it.)
snapshot() {
  (cd "$scratch/hosts" && find . \( -type d -printf '%p d %i\n' \) -o -printf '%p %y %i %s %T@ %l\n' | sort)
}

expect_output() {
  grep -q -e "$1" "$scratch/$last.out" || fail "$last: the output lacks: $1"
}

show_on_failure() {
  if [ "$failures" -gt 0 ]; then
    echo "--- $last.out"
    cat "$scratch/$last.out"
  fi
}

step "first run: every host changes"
play first "$scratch/setup.yml" -e return_answers=true
[ "$status" -eq 0 ] || fail "first: ansible-playbook exited $status"
expect_recap changed "${hosts[*]}"
for host in "${hosts[@]}"; do
  n=${host#host}
  grep -q "SITE${n}AS2" "$scratch/hosts/$host/zarnagent.cfg" 2>/dev/null ||
    fail "first: $host: zarnagent.cfg does not hold its AS2 name"
  expect_result "$host" "r['status'] == 0 and r['changed'] is True" "status 0 and changed"
  expect_result "$host" "any(f['path'] == 'zarnagent.cfg' and f['action'] == 'create' for f in r['files'])" \
    "zarnagent.cfg created"
done
expect_result host1 "r['answers']['partner-certificate-file'] == 'rararar-2026.cer'" \
  "the answers read back"
show_on_failure
before=$(snapshot)

step "second run: no host changes"
play second "$scratch/setup.yml"
[ "$status" -eq 0 ] || fail "second: ansible-playbook exited $status"
expect_recap changed ""
[ "$(snapshot)" = "$before" ] || fail "second: the installations were touched"
expect_result host1 "'answers' not in r" "no answers returned unless asked"
show_on_failure

step "an optional answer taken out of the inventory: back to its placeholder, then no change"
write_host host1 partner-url=
play optional-out "$scratch/setup.yml"
[ "$status" -eq 0 ] || fail "optional-out: ansible-playbook exited $status"
expect_recap changed "host1"
grep -q ' http://198\.51\.100\.20:4080/ ' "$scratch/hosts/host1/zarnagent.cfg" ||
  fail "optional-out: host1's zarnagent.cfg does not hold the partner's placeholder URL"
play optional-again "$scratch/setup.yml"
[ "$status" -eq 0 ] || fail "optional-again: ansible-playbook exited $status"
expect_recap changed ""
write_host host1
play optional-back "$scratch/setup.yml"
[ "$status" -eq 0 ] || fail "optional-back: ansible-playbook exited $status"
expect_recap changed "host1"
grep -q 'https://as2\.rararar\.example/receive' "$scratch/hosts/host1/zarnagent.cfg" ||
  fail "optional-back: host1's partner URL is not back"
show_on_failure
before=$(snapshot)

step "check mode: host3's changed answer is reported, nothing is written"
write_host host3 external-address=203.0.113.99:4080
play check-mode "$scratch/setup.yml" --check
[ "$status" -eq 0 ] || fail "check-mode: ansible-playbook exited $status"
expect_recap changed "host3"
expect_result host3 "r['status'] == 3" "status 3 (would change)"
expect_result host3 "any(f['path'] == 'zarnagent.cfg' and f['action'] == 'replace' for f in r['files'])" \
  "zarnagent.cfg would be replaced"
[ "$(snapshot)" = "$before" ] || fail "check-mode: something was written"
show_on_failure

step "diff mode: the changed line is shown"
play diff-check "$scratch/setup.yml" --check --diff
[ "$status" -eq 0 ] || fail "diff-check: ansible-playbook exited $status"
expect_recap changed "host3"
expect_output '^-.*203\.0\.113\.3:4080'
expect_output '^+.*203\.0\.113\.99:4080'
[ "$(snapshot)" = "$before" ] || fail "diff-check: something was written"
show_on_failure
play diff "$scratch/setup.yml" --diff
[ "$status" -eq 0 ] || fail "diff: ansible-playbook exited $status"
expect_recap changed "host3"
expect_output '^+.*203\.0\.113\.99:4080'
grep -q '203\.0\.113\.99:4080' "$scratch/hosts/host3/zarnagent.cfg" ||
  fail "diff: host3's zarnagent.cfg does not hold the new address"
others=$(snapshot | grep -v '^\./host3')
[ "$others" = "$(echo "$before" | grep -v '^\./host3')" ] || fail "diff: another host was touched"
show_on_failure
before=$(snapshot)

step "the module's first name still runs it, with a deprecation"
play old-name "$scratch/old-name.yml"
[ "$status" -eq 0 ] || fail "old-name: ansible-playbook exited $status"
expect_recap changed ""
expect_output '^\[DEPRECATION WARNING\]: zarn\.agent\.setup has been deprecated'
expect_output 'is now zarn\.agent\.configure; use that name'
expect_result host1 "r['status'] == 0 and r['changed'] is False" "status 0, no change"
[ "$(snapshot)" = "$before" ] || fail "old-name: an installation was touched"
show_on_failure

step "a refused answer fails its host alone, with zarn-setup's message by its key"
write_host host4 "city=Aus tin"
play refused "$scratch/setup.yml"
[ "$status" -ne 0 ] || fail "refused: ansible-playbook exited 0"
expect_recap failed "host4"
expect_recap ok "host1 host2 host3 host5"
expect_result host4 "r['status'] == 65 and r['rc'] == 65 and r['changed'] is False" \
  "status 65, not changed"
expect_result host4 "r['errors'] == ['answers: city: Spaces are not allowed']" \
  "zarn-setup's message for the city, by its key"
expect_result host4 "r['problems'] == [{'file': None, 'line': None, 'key': 'city', 'message': 'Spaces are not allowed'}]" \
  "the problem by its key, without a line of the answer file the module wrote"
expect_result host4 "r['errors'][0] in r['msg']" "the message in msg"
expect_output '^fatal: \[host4\]: FAILED!.*answers: city: Spaces are not allowed'
grep -q '<stdin>' "$scratch/$last.out" && fail "refused: a line of the module's answer file is named"
[ "$(snapshot)" = "$before" ] || fail "refused: an installation was touched"
write_host host4
show_on_failure

step "an answer the answer file cannot carry fails before zarn-setup runs"
runs=$(wc -l <"$scratch/watch/argv")
ANSIBLE_LOAD_CALLBACK_PLUGINS=True ANSIBLE_CALLBACK_TREE_DIR=$scratch/line-break.tree ansible host2 -m zarn.agent.configure -a \
  '{"directory": "'"$scratch"'/hosts/host2", "executable": "'"$scratch"'/bin/zarn-setup",
    "answers": {"as2-name": "SITE2AS2\nexternal-address = 192.0.2.1:80"}}' \
  >"$scratch/line-break.out" 2>&1
status=$?
last=line-break
[ "$status" -ne 0 ] || fail "line-break: ansible exited 0"
expect_result host2 "r['changed'] is False and r['errors'] == ['answers: as2-name: the value holds a line break, which would end its line']" \
  "refused by the module"
[ "$(wc -l <"$scratch/watch/argv")" = "$runs" ] || fail "line-break: zarn-setup ran"
[ "$(snapshot)" = "$before" ] || fail "line-break: an installation was touched"
show_on_failure

step "a link where a file belongs fails its host alone"
mkdir -p "$scratch/outside"
echo "not the agent's" >"$scratch/outside/tovak.wo"
rm "$scratch/hosts/host5/workorder/tovak.wo"
ln -s "$scratch/outside/tovak.wo" "$scratch/hosts/host5/workorder/tovak.wo"
write_host host5 city=Houston
before=$(snapshot)
play link "$scratch/setup.yml"
[ "$status" -ne 0 ] || fail "link: ansible-playbook exited 0"
expect_recap failed "host5"
expect_recap ok "host1 host2 host3 host4"
expect_recap changed ""
expect_result host5 "r['status'] != 0 and r['changed'] is False and len(r['errors']) > 0" \
  "failed with zarn-setup's messages, not changed"
expect_result host5 "any('tovak.wo' in e for e in r['errors'])" "the link named"
[ "$(snapshot)" = "$before" ] || fail "link: an installation was touched"
[ "$(cat "$scratch/outside/tovak.wo")" = "not the agent's" ] || fail "link: the link's target changed"
show_on_failure
rm "$scratch/hosts/host5/workorder/tovak.wo"
write_host host5

step "the check module finds the placeholders"
play setup-again "$scratch/setup.yml"
[ "$status" -eq 0 ] || fail "setup-again: ansible-playbook exited $status"
play report "$scratch/check.yml" -e fail_on_findings=false
[ "$status" -eq 0 ] || fail "report: ansible-playbook exited $status"
expect_recap changed ""
for host in host2 host3 host4 host5; do
  expect_result "$host" "r['status'] == 3 and 'placeholder' in [f['kind'] for f in r['findings']]" \
    "a placeholder found"
done
expect_result host1 "'placeholder' not in [f['kind'] for f in r['findings']]" "no placeholder"
expect_result host1 "r['findings'] and all(f['kind'] == 'certificate-missing' for f in r['findings'])" \
  "only the certificates the operator places missing"
expect_result host1 "[n['kind'] for n in r['notes']] == ['pending'] * 4" "the agent's own files pending"
show_on_failure
# The certificates host1 lacks, placed, valid for a year less an hour: it is ready, the others
# fail on findings.
command -v openssl >/dev/null || fail "the openssl command is not installed"
for path in $(result host1 "' '.join(f['path'] for f in r['findings'])"); do
  mkdir -p "$(dirname "$scratch/hosts/host1/$path")"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout /dev/null -subj "/CN=$(basename "$path")" \
    -days 365 -out "$scratch/hosts/host1/$path" 2>/dev/null || fail "openssl failed"
done
play ready "$scratch/check.yml"
[ "$status" -ne 0 ] || fail "ready: ansible-playbook exited 0"
expect_recap failed "host2 host3 host4 host5"
expect_result host1 "r['status'] == 0 and r['findings'] == []" "ready to trade"
expect_result host1 "sorted(c['role'] for c in r['certificates']) == ['partner', 'test-server']" \
  "its certificates in the inventory"
expect_result host2 "'finding' in r['msg'] and r['status'] == 3" "failed on its findings"
show_on_failure

step "the check module leaves aside the kinds a fresh host is expected to have"
play ignored "$scratch/check.yml" -e '{"ignore_kinds": ["placeholder", "certificate-missing"]}'
[ "$status" -eq 0 ] || fail "ignored: ansible-playbook exited $status"
expect_recap failed ""
for host in host2 host3 host4 host5; do
  expect_result "$host" "r['status'] == 3 and r['counts']['placeholder'] == 3 and r['counts']['certificate-missing'] == 1 and sum(r['counts'].values()) == len(r['findings'])" \
    "the findings returned and counted by kind"
done
play ignored-one "$scratch/check.yml" -e '{"ignore_kinds": ["placeholder"]}'
[ "$status" -ne 0 ] || fail "ignored-one: ansible-playbook exited 0"
expect_recap failed "host2 host3 host4 host5"
expect_result host2 "r['msg'].startswith('1 finding in ') and 'placeholder' not in r['msg']" \
  "failed on the test server's certificate alone"
show_on_failure

step "the check module in diff mode shows a hand edit"
# Ad hoc, as an operator looks at one host: Ansible's default output of a playbook shows the diffs
# of changed tasks only, and an audit changes nothing.
cp "$scratch/hosts/host2/zarnagent.cfg" "$scratch/host2.cfg"
printf '<command>set -tr600s</command>\r\n' >>"$scratch/hosts/host2/zarnagent.cfg"
ANSIBLE_LOAD_CALLBACK_PLUGINS=True ANSIBLE_CALLBACK_TREE_DIR=$scratch/check-diff.tree ansible host2 -m zarn.agent.check -a \
  '{"directory": "'"$scratch"'/hosts/host2", "executable": "'"$scratch"'/bin/zarn-setup", "fail_on_findings": false}' \
  --check --diff >"$scratch/check-diff.out" 2>&1
status=$?
last=check-diff
[ "$status" -eq 0 ] || fail "check-diff: ansible exited $status"
expect_output '^--- zarnagent\.cfg[[:space:]]*installed$'
expect_output '^+++ zarnagent\.cfg[[:space:]]*new$'
expect_output '^-<command>set -tr600s</command>'
expect_result host2 "r['changed'] is False and r['counts']['modified'] == 1" "the edit counted, nothing changed"
mv "$scratch/host2.cfg" "$scratch/hosts/host2/zarnagent.cfg"
show_on_failure

if [ "$(id -u)" -eq 0 ]; then
  step "as root, a new directory gets its owner, group and mode before zarn-setup writes in it"
  new=$scratch/hosts/owned/agent
  owned='{"zarn_directory": "'"$new"'", "zarn_owner": "nobody", "zarn_group": "nogroup", "zarn_mode": "0750"}'
  play owned-check "$scratch/setup.yml" -l host5 --check --diff -e "$owned"
  [ "$status" -eq 0 ] || fail "owned-check: ansible-playbook exited $status"
  [ "$(recap host5 changed)" = 1 ] || fail "owned-check: host5 not changed"
  [ -e "$scratch/hosts/owned" ] && fail "owned-check: check mode made the directory"
  expect_output '"owner": "nobody"'
  play owned "$scratch/setup.yml" -l host5 --diff -e "$owned"
  [ "$status" -eq 0 ] || fail "owned: ansible-playbook exited $status"
  [ "$(recap host5 changed)" = 1 ] || fail "owned: host5 not changed"
  expect_output '"mode": "0750"'
  [ "$(stat -c '%U:%G %a' "$new")" = "nobody:nogroup 750" ] ||
    fail "owned: the directory is $(stat -c '%U:%G %a' "$new")"
  [ "$(stat -c '%U:%G' "$new/zarnagent.cfg" "$new/workorder" | sort -u)" = "nobody:nogroup" ] ||
    fail "owned: what zarn-setup made is not the directory's owner's"
  [ "$(stat -c '%U %a' "$scratch/hosts/owned")" = "root 755" ] ||
    fail "owned: its parent is $(stat -c '%U %a' "$scratch/hosts/owned")"
  # Refused answers: the directories it made are gone again, and nothing is said to change.
  rm -rf "$scratch/hosts/owned"
  write_host host5 "city=Aus tin"
  play owned-refused "$scratch/setup.yml" -l host5 -e "$owned"
  [ "$status" -ne 0 ] || fail "owned-refused: ansible-playbook exited 0"
  expect_result host5 "r['changed'] is False" "not changed"
  [ -e "$scratch/hosts/owned" ] && fail "owned-refused: the directories it made are left"
  write_host host5
  show_on_failure
else
  echo "SKIPPED: owner, group and mode of a new directory: not root"
fi

step "the check module warns of certificates that expire within warn_days"
play expiring "$scratch/check.yml" -e fail_on_findings=false -e warn_days=400
[ "$status" -eq 0 ] || fail "expiring: ansible-playbook exited $status"
expect_result host1 "[f['kind'] for f in r['findings']] == ['certificate-expiring'] * 2" \
  "both certificates expiring"
show_on_failure

step "the example playbook, run locally"
(cd "$collection/examples" &&
  ANSIBLE_CONFIG=$collection/examples/ansible.cfg ansible-playbook playbook.yml -c local -e "zarn_try=$scratch/example" \
    -e "zarn_executable=$scratch/bin/zarn-setup" >"$scratch/example.out" 2>&1)
status=$?
last=example
[ "$status" -eq 0 ] || fail "example: ansible-playbook exited $status"
for host in as2-dallas.acme.example as2-zurich.acme.example as2-oslo.acme.example; do
  [ -f "$scratch/example/$host/zarnagent.cfg" ] || fail "example: $host has no zarnagent.cfg"
done
grep -q 'S=NO;' "$scratch/example/as2-oslo.acme.example/workorder/addkeys2.wo" ||
  fail "example: the quoted state code NO is not in Oslo's certificate subject"
expect_output 'What stands between the site and trading'
show_on_failure

step "the example playbook of certificates that expire within 30 days"
openssl req -x509 -newkey rsa:2048 -nodes -keyout /dev/null -subj "/CN=TOVAKAS2TEST" -days 10 \
  -out "$scratch/example/as2-oslo.acme.example/pki/TOVAKAS2TEST.cer" 2>/dev/null ||
  fail "openssl failed"
(cd "$collection/examples" &&
  ANSIBLE_CONFIG=$collection/examples/ansible.cfg ansible-playbook expiring.yml -c local -e "zarn_try=$scratch/example" \
    -e "zarn_executable=$scratch/bin/zarn-setup" >"$scratch/expiring.out" 2>&1)
status=$?
last=expiring
[ "$status" -eq 0 ] || fail "expiring example: ansible-playbook exited $status"
expect_output 'pki/TOVAKAS2TEST.cer (test-server, CN=TOVAKAS2TEST): expires'
expect_output '"as2-oslo.acme.example"'
show_on_failure

step "every report the modules read is one its schema describes"
python3 - "$collection/../doc/zarn-setup-report.schema.json" "$scratch"/watch/reports/* <<'EOF' ||
import json, sys
try:
    import jsonschema
except ImportError:
    print('SKIPPED: python3-jsonschema is not installed; the reports are not validated')
    sys.exit(0)
with open(sys.argv[1]) as f:
    validator = jsonschema.Draft202012Validator(json.load(f))
count = 0
for path in sys.argv[2:]:
    with open(path) as f:
        text = f.read()
    if not text.strip():
        continue
    count += 1
    for error in validator.iter_errors(json.loads(text)):
        sys.exit('%s: /%s: %s' % (path, '/'.join(map(str, error.absolute_path)), error.message))
if count == 0:
    sys.exit('no report was kept')
print('%d reports valid' % count)
EOF
  fail "a report that its schema does not describe"

step "the answers were on zarn-setup's standard input only"
[ -s "$scratch/watch/argv" ] || fail "the watched zarn-setup never ran"
grep -q -e Confidential "$scratch/watch/argv" && fail "an answer on zarn-setup's command line"
[ -s "$scratch/watch/cmdlines" ] && fail "an answer in a process's command line: $(cat "$scratch/watch/cmdlines")"
[ -s "$scratch/watch/tmpfiles" ] && fail "an answer in a temporary file: $(cat "$scratch/watch/tmpfiles")"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed; the runs are in $scratch"
  trap - EXIT
  exit 1
fi
echo "all passed"
