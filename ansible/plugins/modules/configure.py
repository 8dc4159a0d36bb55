#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: zarn-setup maintainers
# MIT License (see LICENSE in the zarn-setup sources)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: configure
short_description: Configure the Zarn Agent in an installation directory with zarn-setup
version_added: 1.0.0
description:
  - Writes the Zarn Agent's configuration files, working directories and work orders into an
    installation directory from a set of answers, by running
    C(zarn-setup --directory DIR --answers - --json) on the managed host.
  - The answers go to zarn-setup's standard input as an answer file; they are never put on a
    command line or in a file.
  - Idempotent. zarn-setup replaces only the files whose bytes change, so a second run with the
    same answers reports no change. A changed C(answers) replaces exactly the files they touch;
    when C(zarnagent.cfg) holds hand edits, it is kept under a backup name first (C(backup)).
  - "Answers that zarn-setup refuses fail the task with its messages, one a line of the answer
    file (C(<stdin>:LINE: key: what is wrong)); nothing is written then."
  - The answers state the whole configuration. The receiving URLs and the partner's
    certificate file that C(answers) leaves out (or gives as null) are sent empty, which writes
    their placeholders back, whatever the host had; to keep a value set by hand on the host, give
    it in C(answers). The module
    M(zarn.agent.check) tells whether an installation is ready to trade.
  - This module was called C(zarn.agent.setup), which shared its short name with Ansible's own
    fact-gathering module; that name still leads here, with a deprecation warning.
options:
  directory:
    description:
      - The Zarn Agent's installation directory on the managed host. It is made with its parents
        when missing.
      - zarn-setup follows no symbolic link where it writes a file; a link, a device or a
        directory where a file belongs fails the task, and nothing is replaced.
    type: path
    required: true
  owner:
    description:
      - The owner of the installation directory, when the module makes it. zarn-setup gives the
        files and directories it makes the owner and group of the installation directory, so
        they are this account's too.
      - Applied before zarn-setup runs, and only to a directory that is not there yet (its
        missing parents are made as the user the module runs as, C(0755) at most); an existing
        installation directory is left as it is. A run that fails removes the directories it
        made again.
    type: str
  group:
    description:
      - The group of the installation directory, when the module makes it; as C(owner).
    type: str
  mode:
    description:
      - The permissions of the installation directory, when the module makes it, as the
        M(ansible.builtin.file) module takes them (C('0750'), C(u=rwx,g=rx,o=)); as C(owner).
        Without it, a directory the module makes is C(0755) less the umask.
    type: raw
  answers:
    description:
      - The answers, under the keys of zarn-setup's answer file; all but test-server-url,
        partner-url and partner-certificate-file are required. zarn-setup checks each as its
        question does.
      - Every value must be text on one line, without blanks around it. Quote values that YAML
        would read otherwise (the state code C(NO) is false to YAML unless quoted). A key or value
        that an answer file cannot carry fails the task before zarn-setup runs, naming its key.
      - Kept out of the module's logged and returned invocation, and out of its result unless
        C(return_answers) asks for them. The diffs and next steps are reported as they are; set
        C(no_log) on the task to keep them out of the output too.
    type: dict
    required: true
    suboptions:
      as2-name:
        description: Your own AS2 name, case sensitive (C(ACMEWIDGETS01)).
        type: str
      external-address:
        description: Where your trading partners reach you, C(host:port), the host an IP
          address or a host name (C(203.0.113.25:4080)).
        type: str
      internal-address:
        description: The address of the machine that runs the agent, C(host:port).
        type: str
      notification-address:
        description: Where the agent sends its notices, C(host:port), C(http://host:port),
          C(https://host:port) or an e-mail address (C(as2-alerts@acme.example)).
        type: str
      test-server-certificate:
        description: The base name of your certificate and key files for the Tovak test
          server, without extension (C(ACMEWIDGETS01-Tovak)).
        type: str
      partner-certificate:
        description: The same for the trading partner Rar-Arar (C(ACMEWIDGETS01-Rararar)).
        type: str
      state-code:
        description: The state code of the certificates to be created, two characters (C(TX));
          quote C('NO').
        type: str
      city:
        description: The city of the certificates to be created, without spaces (C(Austin)).
        type: str
      organization:
        description: The organisation of the certificates to be created, without spaces.
        type: str
      test-server-url:
        description: The Tovak test server's receiving URL, C(http://) or C(https://); left out
          or null, it goes back to its placeholder, whatever the host had.
        type: str
      partner-url:
        description: Rar-Arar's receiving URL, as C(test-server-url).
        type: str
      partner-certificate-file:
        description: The file name, extension included, of Rar-Arar's certificate in C(pki)
          (C(rararar-2026.cer)); left out or null, it goes back to its placeholder, whatever the
          host had.
        type: str
  executable:
    description:
      - The zarn-setup program to run on the managed host, by path or by name.
      - By default C(zarn-setup) found on the managed host's C(PATH).
    type: path
    default: zarn-setup
  return_answers:
    description:
      - Return the installation's answers, read back, in the result (C(answers)). Off by
        default, since the answers may have come from a vault.
    type: bool
    default: false
requirements:
  - zarn-setup 1.0.0 or later (with C(--json)) on the managed host
  - Python 3 on the managed host
attributes:
  check_mode:
    support: full
    details: Runs zarn-setup with C(--dry-run), which checks every answer and writes nothing;
      C(changed) says whether the run would change anything.
  diff_mode:
    support: full
    details: Shows a unified diff of each file that changes or would change, from
      C(zarn-setup --dry-run --diff), its old side labelled with the path and C(installed), its
      new side with the path and C(new); outside check mode that dry run comes just before the
      run that writes. A directory the module makes is shown with its owner, group and mode.
  platform:
    platforms: posix
notes:
  - Enable pipelining (C(pipelining = True) under C([connection]) in C(ansible.cfg)) so that
    Ansible hands the module and its arguments to the managed host on standard input, rather than
    as a temporary file in its remote temporary directory.
seealso:
  - module: zarn.agent.check
author:
  - zarn-setup maintainers (@zarn-setup)
'''

EXAMPLES = r'''
- name: Configure the agent from the host's answers
  zarn.agent.configure:
    directory: /opt/zarnagent
    answers:
      as2-name: ACMEWIDGETS01
      external-address: 203.0.113.25:4080
      internal-address: 10.20.30.40:4080
      notification-address: as2-alerts@acme.example
      test-server-certificate: ACMEWIDGETS01-Tovak
      partner-certificate: ACMEWIDGETS01-Rararar
      state-code: TX
      city: Austin
      organization: AcmeWidgets
      partner-url: https://as2.rararar.example/receive
  register: agent

- name: Show what is left to do
  ansible.builtin.debug:
    var: agent.next_steps

- name: The answers from the inventory, with zarn-setup from a package of its own
  zarn.agent.configure:
    directory: "{{ zarn_directory }}"
    answers: "{{ zarn_answers }}"
    executable: /usr/local/bin/zarn-setup

- name: A new installation that belongs to the agent's account, as do the files made in it
  zarn.agent.configure:
    directory: /opt/zarnagent
    owner: zarnagent
    group: zarnagent
    mode: '0750'
    answers: "{{ zarn_answers }}"
'''

RETURN = r'''
changed:
  description: Whether the run changed (in check mode, would change) a file or directory; a run
    that failed after replacing files did change them, and says so.
  returned: always
  type: bool
status:
  description: zarn-setup's exit status (0 done; in check mode 3 when something would change;
    1 input ended, 2 nothing replaced, 64 usage error, 65 refused answers on failure).
  returned: always
  type: int
  sample: 0
directory:
  description: The installation directory as zarn-setup reached it; null when the run ended
    before entering it.
  returned: always
  type: str
  sample: /opt/zarnagent
files:
  description: The files of the set, in zarn-setup's order, each with its path relative to the
    installation directory and its action.
  returned: success
  type: list
  elements: dict
  contains:
    path:
      description: The path relative to the installation directory, with C(/).
      type: str
      sample: zarnagent.cfg
    action:
      description: C(create), C(replace) or C(unchanged).
      type: str
      sample: replace
    diff:
      description: The unified diff of the file (diff mode, files that change only).
      type: str
      returned: in diff mode, for a file that changes
directories:
  description: The directories of the set, as C(files) (path and action).
  returned: success
  type: list
  elements: dict
  sample: [{"path": "inbox/ACMEWIDGETS01", "action": "create"}]
backup:
  description: The backup of a hand-edited C(zarnagent.cfg) kept by this run, relative to the
    installation directory; null when none was kept.
  returned: always
  type: str
  sample: zarnagent.cfg.bak
backups:
  description: Every file of the installation whose old bytes held an edit of the operator's,
    and where this run kept them (in check mode, would keep them); paths relative to the
    installation directory, with C(/).
  returned: always
  type: list
  elements: dict
  sample: [{path: workorder/test1.wo, kept_as: workorder/test1.wo.bak}]
answers:
  description: The installation's answers under the answer-file keys, as an answer file holds
    them; the receiving URLs and the partner's certificate file only where they are not the
    placeholders.
  returned: success, with I(return_answers)
  type: dict
  sample: {"as2-name": "ACMEWIDGETS01", "external-address": "203.0.113.25:4080"}
next_steps:
  description: What is left to do by hand, one step a string, as zarn-setup prints them.
  returned: success
  type: list
  elements: str
errors:
  description: "Every message zarn-setup wrote to standard error, one a string; each refused
    answer on its own, named by its key (C(answers: key: what is wrong))."
  returned: always
  type: list
  elements: str
  sample: ["answers: state-code: ..."]
problems:
  description: Each refused answer, and each value of the installation that could not be read
    back, as zarn-setup reports it; a refused answer by its key alone.
  returned: always
  type: list
  elements: dict
  contains:
    file:
      description: The file of the installation the value stands in; null for an answer.
      type: str
    line:
      description: The line of that file; null for an answer, or where the whole file is meant.
      type: int
    key:
      description: The answer-file key.
      type: str
      sample: city
    message:
      description: What is wrong.
      type: str
      sample: Spaces are not allowed
backups:
  description: Every file whose old bytes this run kept, and under which name, relative to the
    installation directory.
  returned: success
  type: list
  elements: dict
  sample: [{"path": "zarnagent.cfg", "kept_as": "zarnagent.cfg.bak"}]
rc:
  description: zarn-setup's exit status, as C(status).
  returned: failed
  type: int
  sample: 65
diff:
  description: In diff mode, one unified diff per changed file, for Ansible to show, after the
    installation directory's owner, group and mode when the module makes it.
  returned: in diff mode
  type: list
  elements: dict
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zarn.agent.plugins.module_utils.zarn_setup import (
    ANSWER_KEYS, AnswerError, answer_file, setup_command, setup_result, with_planned_diffs)


def make_directory(module, directory):
    """Makes the installation directory, when it is missing and owner, group or mode is given,
    with those; returns the directories made (parents first) and the diff that shows it. In
    check mode nothing is made."""
    attributes = dict((key, module.params[key]) for key in ('owner', 'group', 'mode')
                      if module.params[key] is not None)
    if not attributes or os.path.lexists(directory):
        return [], None
    diff = {'before_header': directory, 'after_header': directory,
            'before': {'path': directory, 'state': 'absent'},
            'after': dict(path=directory, state='directory', **attributes)}
    made = []
    missing = os.path.abspath(directory)
    while not os.path.lexists(missing):
        made.insert(0, missing)
        missing = os.path.dirname(missing)
    if module.check_mode:
        return made, diff
    try:
        for path in made:
            os.mkdir(path, 0o755)
        # Before zarn-setup runs: what it makes in the directory takes its owner and group.
        module.set_owner_if_different(directory, module.params['owner'], False)
        module.set_group_if_different(directory, module.params['group'], False)
        module.set_mode_if_different(directory, module.params['mode'], False)
    except (OSError, SystemExit):
        remove_directories(made)
        raise
    return made, diff


def remove_directories(made):
    """Removes the directories make_directory made, while they are empty, the deepest first."""
    for path in reversed(made):
        try:
            os.rmdir(path)
        except OSError:
            break


def main():
    module = AnsibleModule(
        argument_spec=dict(
            directory=dict(type='path', required=True),
            owner=dict(type='str'),
            group=dict(type='str'),
            mode=dict(type='raw'),
            # Each answer is 'raw', not 'str': Ansible would turn a YAML true or false (an
            # unquoted NO) into the text "False" with a mere warning, where answer_file refuses
            # it, naming the key. Ansible still refuses a key that is not an answer's.
            answers=dict(type='dict', required=True, no_log=True,
                         options=dict((key, dict(type='raw')) for key in ANSWER_KEYS)),
            executable=dict(type='path', default='zarn-setup'),
            return_answers=dict(type='bool', default=False),
        ),
        supports_check_mode=True,
    )
    invocation = {'module_args': dict(
        module.params, answers='VALUE_SPECIFIED_IN_NO_LOG_PARAMETER')}

    try:
        stdin = answer_file(module.params['answers'])
    except AnswerError as e:
        # A refusal names keys, never values: masked, a value that happens to stand in a key
        # would garble the message.
        module.no_log_values.clear()
        module.fail_json(msg=str(e), errors=e.problems, changed=False, invocation=invocation)

    executable = module.params['executable']
    if '/' not in executable:
        executable = module.get_bin_path(executable, required=True)

    def run(check_mode, diff):
        command = setup_command(executable, module.params['directory'],
                                check_mode=check_mode, diff=diff)
        rc, stdout, stderr = module.run_command(command, data=stdin, binary_data=True,
                                                expand_user_and_vars=False)
        return setup_result(rc, stdout, stderr, check_mode=check_mode, diff=diff)

    try:
        made, directory_diff = make_directory(module, module.params['directory'])
    except OSError as e:
        module.fail_json(msg='cannot make %s: %s' % (module.params['directory'], e),
                         changed=False)

    if module._diff and not module.check_mode:
        # zarn-setup shows diffs of a dry run only: the diffs come from one just before the run
        # that writes, and a dry run that fails has written nothing.
        result = run(check_mode=True, diff=True)
        if not result.get('failed'):
            result = with_planned_diffs(run(check_mode=False, diff=False), result)
    else:
        result = run(check_mode=module.check_mode, diff=module._diff)

    if result.get('failed'):
        if not module.check_mode:
            remove_directories(made)
    elif made:
        result['changed'] = True
        if module._diff:
            result['diff'] = [directory_diff] + result.get('diff', [])

    # no_log keeps the answers out of the logged invocation and the one returned here. The report
    # holds what the installation's files hold, so it is returned as it is: masking each answer
    # wherever it occurs would garble the diffs, the next steps and the answers read back.
    result['invocation'] = invocation
    if not module.params['return_answers']:
        result.pop('answers', None)
    module.no_log_values.clear()

    if result.pop('failed', False):
        module.fail_json(**result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
