#!/usr/bin/env bash
# The Windows installer under Wine, used as a deployment tool uses it on each machine: installed
# without a question, the program run by name from the system PATH on the example answers,
# upgraded in place by a package of a higher version, then removed. After each step the files,
# the PATH and the registered uninstaller are checked: under Wine msiexec's exit status alone
# proves little.
#
#   tests/windows_installer_test.sh WINE_RUN MSI STAGING SCRATCH SCRIPT CMAKE...
#
# WINE_RUN is cmake/wine-run; MSI the package, made from the files in STAGING; SCRATCH a directory
# of the test's own, made anew (its Wine prefix is there); SCRIPT cmake/windows-installer.cmake
# and CMAKE the cmake command with the settings it needs but -DSTAGING, -DVERSION and -DOUTPUT.
set -uo pipefail

if [ $# -lt 6 ]; then
  echo "usage: $0 WINE_RUN MSI STAGING SCRATCH SCRIPT CMAKE..." >&2
  exit 64
fi
wine_run=$1 msi=$2 staging=$3 scratch=$4 script=$5
shift 5
build_msi=("$@")

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch/work"
prefix=$scratch/wineprefix
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null' EXIT
wine() { "$wine_run" "$prefix" "$@"; }

folder='C:\Program Files\Zarn Setup'
unix_folder="$prefix/drive_c/Program Files/Zarn Setup"
agent="$prefix/drive_c/ZarnAgent"
expected_files='LICENSE.txt
README.txt
examples/
examples/answers.txt
zarn-setup-report.schema.json
zarn-setup.exe
zarn-setup.txt'

# The installed files are exactly those packaged, byte for byte.
check_files() {
  local listed
  listed=$(cd "$unix_folder" 2>/dev/null &&
    find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort)
  [ "$listed" = "$expected_files" ] || fail "$1: the installed files are not the packaged ones:
$listed"
  local file
  for file in LICENSE.txt README.txt examples/answers.txt zarn-setup-report.schema.json \
    zarn-setup.exe zarn-setup.txt; do
    cmp -s "$2/$file" "$unix_folder/$file" || fail "$1: $file is not the packaged one"
  done
}

system_path() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH |
    tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]*SZ *//p'
}

# The system PATH names the folder `count` times.
check_path() {
  local path entries
  path=$(system_path)
  entries=$(printf '%s\n' "$path" | tr ';' '\n' | grep -cixF -e "$folder" -e "$folder\\")
  [ "$entries" = "$2" ] || fail "$1: the system PATH names the folder $entries times, not $2: $path"
}

# "PRODUCT-CODE VERSION" of each product named Zarn Setup that Programs and Features lists.
registered() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
    awk '/^HKEY_/ { key = $0; sub(/.*\\/, "", key) }
         $1 == "DisplayName" && $3 == "Zarn" && $4 == "Setup" { name[key] = 1 }
         $1 == "DisplayVersion" { version[key] = $3 }
         $1 == "UninstallString" { uninstall[key] = $3 " " $4 }
         END { for (k in name) print k, version[k], uninstall[k] }'
}

check_registered() {
  local listed
  listed=$(registered)
  case $listed in
    "{"*"} $2 MsiExec.exe /X{"*"}") [ "$(printf '%s\n' "$listed" | wc -l)" = 1 ] ||
      fail "$1: more than one Zarn Setup registered: $listed" ;;
    *) fail "$1: Programs and Features does not list Zarn Setup $2 with its uninstaller: $listed" ;;
  esac
}

# The unattended run a deployment tool makes on each machine, the program found by name on the
# PATH; prints its JSON report.
run_installed() {
  local path
  path=$(system_path)
  if printf '%s' "$path" | grep -qE '(^|;);|;$'; then
    # Wine takes an entry out of PATH but not its separator; cmd then finds no program by name
    # past the empty entry (Windows leaves none).
    echo "SKIPPED: $1: run by name from cmd, as the system PATH holds an empty entry that Wine's" \
      "msiexec left ($path); run from the PATH's entry for the folder instead" >&2
    (cd "$scratch/work" &&
      wine "$folder\\zarn-setup.exe" --answers site.txt --directory 'C:\ZarnAgent' --json)
  else
    (cd "$scratch/work" &&
      wine cmd /c zarn-setup --answers site.txt --directory 'C:\ZarnAgent' --json)
  fi
}

version=$(basename "$msi" | sed -n 's/^zarn-setup-\(.*\)-x64\.msi$/\1/p')
[ -n "$version" ] || { echo "$0: $msi is not named zarn-setup-VERSION-x64.msi" >&2; exit 64; }

# Wine's msiexec takes the PATH entry out at removal whatever the table says, so what Windows
# does is read off the package: set at installation (=), removed at removal (-), in the system's
# environment (*), appended to what PATH holds.
if command -v msiinfo >/dev/null; then
  environment=$(msiinfo export "$msi" Environment | tr -d '\r' | tail -n +4)
  [ "$environment" = "$(printf 'SystemPath\t=-*PATH\t[~];[INSTALLDIR]\tProgram')" ] ||
    fail "the package's Environment table is not the PATH entry Windows removes again: $environment"
else
  echo "SKIPPED: the package's Environment table, which Windows follows at removal and Wine does" \
    "not: msiinfo is not installed (apt-get install msitools)"
fi

echo "install $msi"
wine msiexec /i "$msi" /qn || fail "install: msiexec exited $?"
check_files install "$staging"
check_path install 1
check_registered install "$version"
cp "$unix_folder/examples/answers.txt" "$scratch/work/site.txt"
report=$(run_installed install)
printf '%s\n' "$report" | grep -q '"status": 0,' || fail "install: the run failed: $report"
printf '%s\n' "$report" | grep -q '"changed": true,' || fail "install: the run changed nothing"
[ -f "$agent/zarnagent.cfg" ] && [ -f "$agent/workorder/rararar.wo" ] ||
  fail "install: the run wrote no installation in C:\\ZarnAgent"

# A package of the next version, with a README of its own so that its files can be told apart.
next=$(echo "$version" | awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }')
cp -R "$staging" "$scratch/next-staging"
printf 'Version %s\r\n' "$next" >>"$scratch/next-staging/README.txt"
next_msi=$scratch/zarn-setup-$next-x64.msi
"${build_msi[@]}" -DSTAGING="$scratch/next-staging" -DVERSION="$next" -DOUTPUT="$next_msi" \
  -P "$script" ||
  { echo "FAILED: cannot build the package of version $next"; exit 1; }

echo "upgrade to $next_msi"
wine msiexec /i "$next_msi" /qn || fail "upgrade: msiexec exited $?"
check_files upgrade "$scratch/next-staging"
check_path upgrade 1
check_registered upgrade "$next"
report=$(run_installed upgrade)
printf '%s\n' "$report" | grep -q '"status": 0,' || fail "upgrade: the run failed: $report"
printf '%s\n' "$report" | grep -q '"changed": false,' ||
  fail "upgrade: the same answers changed the installation: $report"

# Removed as Programs and Features does it: by the product code it registered.
product=$(registered | cut -d' ' -f1)
echo "uninstall $product"
wine msiexec /x "$product" /qn || fail "uninstall: msiexec exited $?"
[ ! -e "$unix_folder" ] || fail "uninstall: left $(cd "$unix_folder" && find . | tr '\n' ' ')"
check_path uninstall 0
[ -z "$(registered)" ] || fail "uninstall: still registered: $(registered)"
# The agent's configuration is the agent's: it stays.
[ -f "$agent/zarnagent.cfg" ] || fail "uninstall: removed the agent's configuration"

[ "$failures" = 0 ] || exit 1
echo "install, run from the PATH, upgrade and uninstall: as expected"
