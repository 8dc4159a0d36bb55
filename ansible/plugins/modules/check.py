#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: zarn-setup maintainers
# MIT License (see LICENSE in the zarn-setup sources)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: check
short_description: Tell whether a Zarn Agent installation is ready to trade
version_added: 1.0.0
description:
  - Audits the Zarn Agent's installation in a directory by running
    C(zarn-setup --directory DIR --check --json) on the managed host, and returns its findings.
    It asks nothing and changes nothing.
  - "A finding is one of: a file or directory of the set that is missing; a file that differs
    from what its answers give (a hand edit); files that disagree with each other (a mixed set);
    a temporary file left by an interrupted run; a placeholder receiving URL or
    C(PutRarararCertNameHere) still in place; a certificate the operator places that is not in
    C(pki); a certificate that cannot be read, has expired, is not yet valid, expires within
    O(warn_days) days, or (one of the agent's own) does not hold the subject its work order
    creates; a certificate the operator places with an RSA key under 2048 bits; a private key that
    is not the one of its certificate, or that group or others may read; a file or directory that
    group or others may write."
  - It returns the inventory of the certificates in C(pki) (RV(certificates)), and what is not a
    finding (RV(notes)), such as the agent's own files it has yet to make.
  - The task fails when there is a finding of a kind not in C(ignore), unless
    C(fail_on_findings=false), which makes it a report across the fleet. It fails as well when
    the directory holds no installation, or one that cannot be read back.
options:
  directory:
    description:
      - The Zarn Agent's installation directory on the managed host.
    type: path
    required: true
  fail_on_findings:
    description:
      - Fail the task when the audit finds anything of a kind not in C(ignore). With C(false),
        the findings are only returned.
    type: bool
    default: true
  ignore:
    description:
      - Kinds of finding that do not fail the task, such as those a fresh host is expected to
        have (C(placeholder), C(certificate-missing)) until its operator completes it. They are
        returned and counted all the same.
    type: list
    elements: str
    choices: [missing, modified, mixed, leftover, placeholder, certificate-missing,
      certificate-unreadable, certificate-expired, certificate-not-yet-valid,
      certificate-expiring, certificate-subject, weak-key, key-mismatch, key-exposed, writable]
    default: []
  warn_days:
    description:
      - A certificate that expires within this many days is a finding, C(certificate-expiring).
        From 0 to 3650.
    type: int
    default: 30
  executable:
    description:
      - The zarn-setup program to run on the managed host, by path or by name.
      - By default C(zarn-setup) found on the managed host's C(PATH).
    type: path
    default: zarn-setup
requirements:
  - zarn-setup 1.0.0 or later (with C(--check) and C(--json)) on the managed host
  - Python 3 on the managed host
attributes:
  check_mode:
    support: full
    details: The audit changes nothing, so it runs in check mode as well.
  diff_mode:
    support: full
    details: Shows a unified diff of each file that differs from what its answers give, from
      C(zarn-setup --check --diff), its old side labelled with the path and C(installed), its
      new side, what a run would write, with the path and C(new). The audit changes nothing,
      and Ansible's default output of a playbook shows the diffs of changed tasks only; an
      ad-hoc C(ansible --diff) shows them, and a registered result holds them in C(diff).
  platform:
    platforms: posix
seealso:
  - module: zarn.agent.configure
author:
  - zarn-setup maintainers (@zarn-setup)
'''

EXAMPLES = r'''
- name: Fail on any host that is not ready to trade
  zarn.agent.check:
    directory: /opt/zarnagent

- name: Ready to trade? Only report, across the fleet
  zarn.agent.check:
    directory: "{{ zarn_directory }}"
    fail_on_findings: false
  register: audit

- name: Certificates that expire within 60 days
  zarn.agent.check:
    directory: /opt/zarnagent
    warn_days: 60
    fail_on_findings: false
  register: audit

- name: List what is left on each host
  ansible.builtin.debug:
    msg: "{{ audit.findings | map(attribute='message') | list }}"
  when: audit.findings | length > 0

- name: A fresh host passes while it lacks only what its operator adds later
  zarn.agent.check:
    directory: /opt/zarnagent
    ignore: [placeholder, certificate-missing]
'''

RETURN = r'''
findings:
  description: What the audit found, one object each, in zarn-setup's order, ignored kinds
    included; empty when the installation is ready.
  returned: when the audit ran (also when it failed on findings)
  type: list
  elements: dict
  contains:
    path:
      description: The path the finding is about, relative to the installation directory.
      type: str
      sample: pki/TOVAKAS2TEST.cer
    kind:
      description: C(missing), C(modified), C(mixed), C(leftover), C(placeholder),
        C(certificate-missing), C(certificate-unreadable), C(certificate-expired),
        C(certificate-not-yet-valid), C(certificate-expiring), C(certificate-subject),
        C(weak-key), C(key-mismatch), C(key-exposed) or C(writable).
      type: str
      sample: placeholder
    message:
      description: The line zarn-setup prints for the finding.
      type: str
counts:
  description: The number of findings of each kind, ignored kinds included; every kind is there,
    0 where there is none.
  returned: when the audit ran (also when it failed on findings)
  type: dict
  sample: {"missing": 0, "modified": 1, "placeholder": 3, "certificate-missing": 1,
    "certificate-expiring": 0, "writable": 0}
problems:
  description: When the installation cannot be read back, each value that cannot, with its
    C(file), C(line), C(key) and C(message).
  returned: always
  type: list
  elements: dict
diff:
  description: In diff mode, one unified diff per file that differs, for Ansible to show.
  returned: in diff mode
  type: list
  elements: dict
notes:
  description: What the audit says that is not a finding, one object each.
  returned: when the audit ran (also when it failed on findings)
  type: list
  elements: dict
  contains:
    path:
      description: The file, relative to the installation directory.
      type: str
      sample: pki/ACME01-Tovak.cer
    kind:
      description: C(pending) (the agent makes it when it carries out a work order) or
        C(not-compared) (a private key that could not be compared with its certificate).
      type: str
    message:
      description: The line zarn-setup prints for it.
      type: str
certificates:
  description: Each certificate in C(pki) that could be read, once for each role it plays.
  returned: when the audit ran (also when it failed on findings)
  type: list
  elements: dict
  contains:
    path:
      description: Relative to the installation directory.
      type: str
      sample: pki/TOVAKAS2TEST.cer
    role:
      description: C(test-server), C(partner), C(own-test) or C(own-partner).
      type: str
    subject:
      description: The subject, its attributes in the order held.
      type: str
      sample: O=Tovak, CN=TOVAKAS2TEST
    issuer:
      description: The issuer, likewise.
      type: str
    serial:
      description: The serial number in upper-case hexadecimal.
      type: str
    not_before:
      description: The first moment it is valid, RFC 3339 in UTC.
      type: str
      sample: "2026-01-01T00:00:00Z"
    not_after:
      description: The last moment it is valid, RFC 3339 in UTC.
      type: str
    days_left:
      description: Whole days until not_after; negative once it has passed.
      type: int
      sample: 42
    key_algorithm:
      description: C(RSA), C(EC), ...
      type: str
    key_bits:
      description: The key's size in bits; null when it cannot be told.
      type: int
    sha256:
      description: The SHA-256 digest of the certificate's DER, lower-case hexadecimal.
      type: str
status:
  description: zarn-setup's exit status (0 no finding, 3 findings; 65 cannot be read back, 66 no
    installation on failure).
  returned: always
  type: int
  sample: 3
directory:
  description: The installation directory as zarn-setup reached it.
  returned: always
  type: str
  sample: /opt/zarnagent
answers:
  description: The installation's answers read back, under the answer-file keys; null when they
    could not be read.
  returned: when the audit ran (also when it failed on findings)
  type: dict
errors:
  description: Every message zarn-setup wrote to standard error, one a string.
  returned: always
  type: list
  elements: str
rc:
  description: zarn-setup's exit status, as C(status).
  returned: failed
  type: int
  sample: 66
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zarn.agent.plugins.module_utils.zarn_setup import (
    FINDING_KINDS, check_command, check_result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            directory=dict(type='path', required=True),
            fail_on_findings=dict(type='bool', default=True),
            ignore=dict(type='list', elements='str', choices=list(FINDING_KINDS), default=[]),
            warn_days=dict(type='int', default=30),
            executable=dict(type='path', default='zarn-setup'),
        ),
        supports_check_mode=True,
    )

    executable = module.params['executable']
    if '/' not in executable:
        executable = module.get_bin_path(executable, required=True)

    warn_days = module.params['warn_days']
    if not 0 <= warn_days <= 3650:
        module.fail_json(msg='warn_days must be from 0 to 3650, not %d' % warn_days)
    command = check_command(executable, module.params['directory'], warn_days,
                            diff=module._diff)
    rc, stdout, stderr = module.run_command(command, expand_user_and_vars=False)
    result = check_result(rc, stdout, stderr,
                          fail_on_findings=module.params['fail_on_findings'],
                          ignore=module.params['ignore'], diff=module._diff)
    if result.pop('failed', False):
        module.fail_json(**result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
