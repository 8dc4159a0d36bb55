# -*- coding: utf-8 -*-
# Copyright: zarn-setup maintainers
# MIT License (see LICENSE in the zarn-setup sources)
"""What the zarn.agent modules share: the command lines they run, the answer file they write to
zarn-setup's standard input, and how they read its JSON report.

Nothing here touches the system, so every function can be tested without Ansible.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

# The answer file's keys, in the order zarn-setup documents them; lines are written in this order
# so that a problem's line number is the same from run to run.
ANSWER_KEYS = (
    'as2-name',
    'external-address',
    'internal-address',
    'notification-address',
    'test-server-certificate',
    'partner-certificate',
    'state-code',
    'city',
    'organization',
    'test-server-url',
    'partner-url',
    'partner-certificate-file',
)

# The keys that may be left out of an answer file, or given empty: the placeholder stands there.
OPTIONAL_KEYS = (
    'test-server-url',
    'partner-url',
    'partner-certificate-file',
)

# The kinds of finding zarn-setup --check reports, as its report's schema lists them.
FINDING_KINDS = (
    'missing',
    'modified',
    'mixed',
    'leftover',
    'placeholder',
    'certificate-missing',
    'certificate-unreadable',
    'certificate-expired',
    'certificate-not-yet-valid',
    'certificate-expiring',
    'certificate-subject',
    'weak-key',
    'key-mismatch',
    'key-exposed',
    'writable',
)

# Around a key and a value, zarn-setup drops these.
_BLANKS = ' \t'

# What the report holds when it does not apply, so that a result always has every key.
_REPORT_DEFAULTS = {
    'format_version': None,
    'program_version': None,
    'directory': None,
    'status': None,
    'changed': False,
    'files': [],
    'directories': [],
    'backup': None,
    'backups': [],
    'findings': [],
    'notes': [],
    'certificates': [],
    'answers': None,
    'next_steps': [],
    'errors': [],
    'problems': [],
    'run_may_be_in_progress': False,
}


class AnswerError(ValueError):
    """Answers that cannot be written as an answer file; `problems` holds one message each."""

    def __init__(self, problems):
        super(AnswerError, self).__init__('; '.join(problems))
        self.problems = problems


def _shown(text):
    # A key is echoed in a message; a line break or another control character in it is shown
    # escaped rather than acted on.
    return ''.join(c if c.isprintable() else c.encode('unicode_escape').decode('ascii')
                   for c in text)


def _key_problem(key):
    if not isinstance(key, str):
        return 'answers: %s: a key must be a string' % _shown(str(key))
    if key == '':
        return 'answers: a key is empty'
    if '=' in key:
        return 'answers: %s: a key cannot hold "="' % _shown(key)
    if key.strip(_BLANKS) != key:
        return 'answers: %s: a key cannot begin or end with a blank' % _shown(key)
    if key.startswith('#'):
        return 'answers: %s: a key cannot begin with "#"' % _shown(key)
    if any(not c.isprintable() for c in key):
        return 'answers: %s: a key cannot hold a line break or another control character' % (
            _shown(key))
    return None


def _value_text(key, value):
    """The value as the answer file's line holds it, or a problem."""
    # YAML reads an unquoted yes, no, on, off (a state code such as NO) as true or false, and
    # 1e3 as a number: either would reach zarn-setup as something other than what was written.
    if isinstance(value, bool):
        return None, ('answers: %s: %s is not text (YAML reads an unquoted yes, no, on or off '
                      'as true or false): quote the value' % (key, str(value).lower()))
    if isinstance(value, int):
        value = str(value)
    if not isinstance(value, str):
        return None, 'answers: %s: a %s is not text; give the value as a quoted string' % (
            key, type(value).__name__)
    if '\n' in value or '\r' in value:
        return None, 'answers: %s: the value holds a line break, which would end its line' % key
    if '\0' in value:
        return None, 'answers: %s: the value holds a NUL character' % key
    if value.strip(_BLANKS) != value:
        return None, ('answers: %s: the value begins or ends with a blank, which the answer '
                      'file drops' % key)
    return value, None


def answer_file(answers):
    """The answer file for `answers` (a dict under the answer-file keys), one "key = value" line
    each, in the documented key order (keys zarn-setup does not know last, as given, for it to
    refuse). A required key whose value is None is left out, for zarn-setup to name as missing; an
    optional one (OPTIONAL_KEYS) left out or None is sent empty, which takes it back to its
    placeholder: the answers alone decide every value, whatever the host had. Raises AnswerError,
    naming every problem, for keys and values that would not arrive as given: nothing is run
    then."""
    if not isinstance(answers, dict):
        raise AnswerError(['answers: must be a dictionary under the answer-file keys'])
    order = dict((key, index) for index, key in enumerate(ANSWER_KEYS))
    keys = sorted(answers, key=lambda k: order.get(k, len(order)))
    lines = []
    problems = []
    for key in keys:
        problem = _key_problem(key)
        if problem:
            problems.append(problem)
            continue
        if answers[key] is None:
            continue
        text, problem = _value_text(key, answers[key])
        if problem:
            problems.append(problem)
        else:
            lines.append('%s = %s\n' % (key, text))
    for key in OPTIONAL_KEYS:
        if answers.get(key) is None:
            lines.append('%s =\n' % key)
    if problems:
        raise AnswerError(problems)
    return ''.join(lines)


def setup_command(executable, directory, check_mode=False, diff=False):
    """The command line of an install: the answers go to its standard input, never on it."""
    command = [executable, '--directory', directory, '--answers', '-', '--json']
    if check_mode:
        command.append('--dry-run')
    if diff:
        command.append('--diff')
    return command


def check_command(executable, directory, warn_days=None, diff=False):
    """The command line of an audit of the installation in `directory`; `warn_days`, when given,
    how many days ahead a certificate's expiry is a finding."""
    command = [executable, '--directory', directory, '--check', '--json']
    if warn_days is not None:
        command += ['--warn-days', str(warn_days)]
    if diff:
        command.append('--diff')
    return command


def parse_report(stdout):
    """The JSON report on zarn-setup's standard output, with every key present, or None when the
    output is not one (a zarn-setup without --json, a crash)."""
    try:
        report = json.loads(stdout)
    except ValueError:
        return None
    if not isinstance(report, dict):
        return None
    parsed = dict(_REPORT_DEFAULTS)
    parsed.update((key, value) for key, value in report.items() if value is not None)
    return parsed


def _stderr_lines(stderr):
    return [line for line in (stderr or '').splitlines() if line.strip()]


def _by_key(report):
    """The report's problems and errors as the module reports them: a problem of the answer file
    the module wrote to zarn-setup's standard input is named by its key alone, never by a line
    of that file, which nobody sees ("answers: city: ..." for "<stdin>:8: city: ...")."""
    problems = []
    said = {}
    for problem in report['problems']:
        if not isinstance(problem, dict):
            continue
        problem = dict((key, problem.get(key)) for key in ('file', 'line', 'key', 'message'))
        if problem['file'] is None and problem['line'] is not None:
            said['<stdin>:%s: %s: %s' % (problem['line'], problem['key'], problem['message'])] = (
                'answers: %s: %s' % (problem['key'], problem['message']))
            problem['line'] = None
        problems.append(problem)
    errors = [said.get(line, line) for line in report['errors']]
    return problems, errors


def _failure(rc, report, stderr):
    # The report's errors are standard error's messages, one each; without a report, standard
    # error's lines stand in for them.
    problems, errors = _by_key(report) if report is not None else ([], _stderr_lines(stderr))
    if report is None:
        head = 'zarn-setup ended with status %d and no JSON report' % rc
    else:
        head = 'zarn-setup ended with status %d' % rc
    result = {
        'failed': True,
        # A run that failed after replacing files (status 2) did change the host, as its report
        # says; no other failure changes anything.
        'changed': bool(report['changed']) if report is not None and rc == 2 else False,
        'msg': head + (': ' + '; '.join(errors) if errors else ''),
        'status': rc,
        'rc': rc,
        'errors': errors,
        'problems': problems,
    }
    if report is not None:
        # Where the run got to, what it did to each entry, and every file it kept.
        for key in ('directory', 'files', 'directories', 'backup', 'backups'):
            result[key] = report[key]
    return result


def setup_result(rc, stdout, stderr, check_mode=False, diff=False):
    """The module result of an install that ended with `rc`. Success is status 0, and in check mode
    (a dry run) 3 too, which says that something would change. A failure reports a change only
    when the run made one before it failed, as its report says."""
    report = parse_report(stdout)
    if report is None or rc not in ((0, 3) if check_mode else (0,)):
        return _failure(rc, report, stderr)
    result = {
        'changed': bool(report['changed']),
        'status': rc,
    }
    for key in ('directory', 'files', 'directories', 'backup', 'backups', 'answers',
                'next_steps'):
        result[key] = report[key]
    result['problems'], result['errors'] = _by_key(report)
    if diff:
        result['diff'] = _prepared_diffs(report)
    return result


def _prepared_diffs(report):
    # Each file's unified diff as zarn-setup prepared it, its sides labelled with the path and
    # "installed" or "new".
    return [{'prepared': entry['diff']} for entry in report['files']
            if isinstance(entry, dict) and entry.get('diff')]


def with_planned_diffs(result, planned):
    """An install's result in diff mode, when the diffs come from a dry run (`planned`, the result
    of the same answers with --dry-run --diff) just before it: zarn-setup prepares a diff only for
    a run that writes nothing. Each file the install created or replaced gets its planned diff."""
    if result.get('failed'):
        return result
    diffs = dict((entry['path'], entry['diff']) for entry in planned.get('files', [])
                 if isinstance(entry, dict) and entry.get('diff'))
    result['diff'] = []
    for entry in result['files']:
        if (isinstance(entry, dict) and entry.get('action') in ('create', 'replace')
                and entry.get('path') in diffs):
            entry['diff'] = diffs[entry['path']]
            result['diff'].append({'prepared': entry['diff']})
    return result


def finding_counts(findings):
    """The number of findings of each kind: every kind zarn-setup knows, 0 where there is none,
    so that a dashboard finds the same keys on every host; a kind it does not know as well."""
    counts = dict((kind, 0) for kind in FINDING_KINDS)
    for finding in findings:
        kind = finding.get('kind') if isinstance(finding, dict) else None
        if kind is not None:
            counts[kind] = counts.get(kind, 0) + 1
    return counts


def check_result(rc, stdout, stderr, fail_on_findings=True, ignore=(), diff=False):
    """The module result of an audit that ended with `rc`: 0 no finding, 3 findings (a failure
    unless only reporting, or every one is of a kind in `ignore`), anything else a failure. An
    audit never changes anything. Every finding is returned, and counted by kind, whether its
    kind is ignored or not."""
    report = parse_report(stdout)
    if report is None or rc not in (0, 3):
        return _failure(rc, report, stderr)
    result = {'changed': False, 'status': rc}
    for key in ('directory', 'findings', 'notes', 'certificates', 'answers'):
        result[key] = report[key]
    result['problems'], result['errors'] = _by_key(report)
    findings = report['findings']
    result['counts'] = finding_counts(findings)
    if diff:
        result['diff'] = _prepared_diffs(report)
    failing = [f for f in findings if not (isinstance(f, dict) and f.get('kind') in ignore)]
    if failing and fail_on_findings:
        result['failed'] = True
        result['rc'] = rc
        result['msg'] = '%d finding%s in %s: %s' % (
            len(failing), '' if len(failing) == 1 else 's', report['directory'],
            '; '.join(str(f.get('message', f)) if isinstance(f, dict) else str(f)
                      for f in failing))
    return result
