# -*- coding: utf-8 -*-
"""Unit tests of what the modules cannot leave to zarn-setup: the answer file they write to its
standard input, the command lines, and how a report and an exit status become a result.

Run with: python3 -m unittest discover -s ansible/tests/unit
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                '..', '..', 'plugins', 'module_utils'))

import zarn_setup  # noqa: E402

try:
    import jsonschema
except ImportError:  # Debian's python3-jsonschema; without it the reports are not validated.
    jsonschema = None

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      '..', '..', '..', 'doc', 'zarn-setup-report.schema.json')

ANSWERS = {
    'as2-name': 'ACMEWIDGETS01',
    'external-address': '203.0.113.25:4080',
    'internal-address': '10.20.30.40:4080',
    'notification-address': 'as2-alerts@acme.example',
    'test-server-certificate': 'ACMEWIDGETS01-Tovak',
    'partner-certificate': 'ACMEWIDGETS01-Rararar',
    'state-code': 'TX',
    'city': 'Zürich',
    'organization': 'AcmeWidgets',
    'test-server-url': 'https://tovak.example/as2',
    'partner-url': 'https://as2.rararar.example/receive',
    'partner-certificate-file': 'rararar-2026.cer',
}


def report(**fields):
    """zarn-setup's standard output: the contract's object, every key present, held against the
    report's schema so that what the modules are tested on is what zarn-setup may print."""
    body = {'format_version': '1.0', 'program_version': '1.0.0', 'directory': '/srv/agent',
            'status': 0, 'changed': False, 'files': [], 'directories': [], 'backup': None,
            'backups': [], 'findings': [], 'notes': [], 'certificates': [], 'answers': None,
            'next_steps': [], 'errors': [], 'problems': [], 'run_may_be_in_progress': False}
    body.update(fields)
    if jsonschema is not None and os.path.exists(SCHEMA):
        with open(SCHEMA, encoding='utf-8') as f:
            jsonschema.Draft202012Validator(json.load(f)).validate(body)
    return json.dumps(body) + '\n'


class SchemaTest(unittest.TestCase):

    @unittest.skipIf(jsonschema is None, 'python3-jsonschema is not installed: the reports '
                     'these tests use are not held against the schema')
    def test_the_reports_the_tests_use_are_what_the_schema_describes(self):
        self.assertTrue(os.path.exists(SCHEMA), SCHEMA)
        report()  # Validated as it is made.


class AnswerFileTest(unittest.TestCase):

    def test_writes_one_line_per_answer_in_the_documented_order(self):
        shuffled = dict(reversed(list(ANSWERS.items())))
        text = zarn_setup.answer_file(shuffled)
        self.assertEqual(text, ''.join('%s = %s\n' % (k, ANSWERS[k])
                                       for k in zarn_setup.ANSWER_KEYS))

    def test_leaves_out_null_values_and_puts_unknown_keys_last_for_zarn_setup_to_refuse(self):
        answers = dict(ANSWERS, **{'colour': 'blue', 'city': None})
        answers['state-code'] = 42
        lines = zarn_setup.answer_file(answers).splitlines()
        self.assertNotIn('city', ''.join(lines))
        self.assertIn('state-code = 42', lines)
        self.assertEqual(lines[-1], 'colour = blue')
        self.assertEqual(len(lines), len(ANSWERS))

    def test_an_optional_answer_left_out_or_null_is_sent_empty_to_take_it_back(self):
        answers = dict(ANSWERS, **{'partner-url': None})
        del answers['test-server-url']
        lines = zarn_setup.answer_file(answers).splitlines()
        self.assertIn('partner-url =', lines)
        self.assertIn('test-server-url =', lines)
        self.assertIn('partner-certificate-file = rararar-2026.cer', lines)

    def test_refuses_what_would_not_arrive_as_given(self):
        cases = [
            # (key, value, what the problem says)
            ('city', 'Austin\norganization = Evil', 'line break'),
            ('city', 'Austin\r', 'line break'),
            ('city', 'Aus\0tin', 'NUL'),
            ('city', ' Austin', 'blank'),
            ('city', 'Austin\t', 'blank'),
            ('state-code', False, 'quote the value'),
            ('state-code', True, 'quote the value'),
            ('city', 1.5, 'float is not text'),
            ('city', ['Austin'], 'list is not text'),
            ('city', {'name': 'Austin'}, 'dict is not text'),
            ('city = Austin\nas2-name', 'X', '"="'),
            ('ci\nty', 'Austin', 'control character'),
            ('', 'Austin', 'key is empty'),
            (' city', 'Austin', 'blank'),
            ('#city', 'Austin', '"#"'),
            (7, 'Austin', 'must be a string'),
        ]
        for key, value, says in cases:
            with self.subTest(key=key, value=value):
                with self.assertRaises(zarn_setup.AnswerError) as caught:
                    zarn_setup.answer_file(_with(ANSWERS, key, value))
                self.assertEqual(len(caught.exception.problems), 1)
                problem = caught.exception.problems[0]
                self.assertIn(says, problem)
                self.assertTrue(problem.startswith('answers: '), problem)
                self.assertNotIn('\n', problem)

    def test_names_every_problem_at_once_and_never_the_value(self):
        answers = dict(ANSWERS, city='Secret\nCity', organization=' SecretOrg')
        with self.assertRaises(zarn_setup.AnswerError) as caught:
            zarn_setup.answer_file(answers)
        problems = caught.exception.problems
        self.assertEqual([p.split(':')[1].strip() for p in problems], ['city', 'organization'])
        self.assertNotIn('Secret', str(caught.exception))

    def test_refuses_answers_that_are_not_a_dictionary(self):
        with self.assertRaises(zarn_setup.AnswerError):
            zarn_setup.answer_file('as2-name = X')


def _with(answers, key, value):
    changed = dict(answers)
    changed[key] = value
    return changed


class CommandTest(unittest.TestCase):

    def test_setup_reads_the_answers_from_standard_input(self):
        cases = [
            # (check_mode, diff, options after --json)
            (False, False, []),
            (True, False, ['--dry-run']),
            (False, True, ['--diff']),
            (True, True, ['--dry-run', '--diff']),
        ]
        for check_mode, diff, extra in cases:
            with self.subTest(check_mode=check_mode, diff=diff):
                self.assertEqual(
                    zarn_setup.setup_command('/usr/bin/zarn-setup', '/srv/my agent',
                                             check_mode=check_mode, diff=diff),
                    ['/usr/bin/zarn-setup', '--directory', '/srv/my agent', '--answers', '-',
                     '--json'] + extra)

    def test_check_audits_without_answers(self):
        self.assertEqual(zarn_setup.check_command('zs', '-odd'),
                         ['zs', '--directory', '-odd', '--check', '--json'])
        self.assertEqual(zarn_setup.check_command('zs', '/srv/agent', diff=True),
                         ['zs', '--directory', '/srv/agent', '--check', '--json', '--diff'])
        self.assertEqual(zarn_setup.check_command('zs', '/a', 0),
                         ['zs', '--directory', '/a', '--check', '--json', '--warn-days', '0'])


class ReportTest(unittest.TestCase):

    def test_fills_what_a_report_leaves_out_or_null(self):
        parsed = zarn_setup.parse_report('{"status": 0, "files": null, "changed": true}\n')
        self.assertEqual(parsed['files'], [])
        self.assertEqual(parsed['errors'], [])
        self.assertIsNone(parsed['backup'])
        self.assertTrue(parsed['changed'])

    def test_is_none_for_what_is_not_a_json_object(self):
        for stdout in ['', 'Installing in - /srv/agent\n', '[1, 2]', '{"status": 0} trailing']:
            with self.subTest(stdout=stdout):
                self.assertIsNone(zarn_setup.parse_report(stdout))


class SetupResultTest(unittest.TestCase):

    def test_success_and_change_follow_the_status_and_the_report(self):
        cases = [
            # (status, report's changed, check mode, failed, changed)
            (0, True, False, False, True),
            (0, False, False, False, False),
            (3, True, True, False, True),
            (0, False, True, False, False),
            (3, True, False, True, False),  # a dry run's status without --dry-run
            (2, True, False, True, True),  # failed after replacing files: failed, and changed
            (2, False, False, True, False),
            (65, False, False, True, False),
            (1, False, True, True, False),
        ]
        for status, changed, check_mode, want_failed, want_changed in cases:
            with self.subTest(status=status, changed=changed, check_mode=check_mode):
                result = zarn_setup.setup_result(
                    status, report(status=status, changed=changed), '', check_mode=check_mode)
                self.assertEqual(result.get('failed', False), want_failed)
                self.assertIs(result['changed'], want_changed)
                self.assertEqual(result['status'], status)

    def test_returns_the_report(self):
        files = [{'path': 'zarnagent.cfg', 'action': 'replace'},
                 {'path': 'workorder/test1.wo', 'action': 'unchanged'}]
        stdout = report(changed=True, files=files, backup='zarnagent.cfg.bak',
                        answers={'as2-name': 'X'}, next_steps=['Send it.'],
                        directories=[{'path': 'log', 'action': 'create'}])
        result = zarn_setup.setup_result(0, stdout, '')
        self.assertEqual(result['files'], files)
        self.assertEqual(result['backup'], 'zarnagent.cfg.bak')
        self.assertEqual(result['answers'], {'as2-name': 'X'})
        self.assertEqual(result['next_steps'], ['Send it.'])
        self.assertEqual(result['directories'], [{'path': 'log', 'action': 'create'}])
        self.assertEqual(result['directory'], '/srv/agent')
        self.assertNotIn('diff', result)

    def test_diff_mode_hands_ansible_each_prepared_diff(self):
        diff = '--- zarnagent.cfg\n+++ zarnagent.cfg\n@@ -1 +1 @@\n-a\n+b\n'
        files = [{'path': 'zarnagent.cfg', 'action': 'replace', 'diff': diff},
                 {'path': 'SendToTovakServer.cfg', 'action': 'unchanged'}]
        result = zarn_setup.setup_result(3, report(status=3, changed=True, files=files), '',
                                         check_mode=True, diff=True)
        self.assertEqual(result['diff'], [{'prepared': diff}])

    def test_outside_check_mode_the_diffs_of_the_dry_run_go_with_what_the_run_changed(self):
        cfg_diff = '--- zarnagent.cfg\n+++ zarnagent.cfg\n@@ -1 +1 @@\n-a\n+b\n'
        wo_diff = '--- workorder/tovak.wo\n+++ workorder/tovak.wo\n@@ -1 +1 @@\n-a\n+b\n'
        planned = zarn_setup.setup_result(3, report(status=3, changed=True, files=[
            {'path': 'zarnagent.cfg', 'action': 'replace', 'diff': cfg_diff},
            {'path': 'workorder/tovak.wo', 'action': 'replace', 'diff': wo_diff}]), '',
            check_mode=True, diff=True)
        # Between the two runs, tovak.wo got what the answers give by other means.
        done = zarn_setup.setup_result(0, report(changed=True, files=[
            {'path': 'zarnagent.cfg', 'action': 'replace'},
            {'path': 'workorder/tovak.wo', 'action': 'unchanged'}]), '')
        result = zarn_setup.with_planned_diffs(done, planned)
        self.assertEqual(result['diff'], [{'prepared': cfg_diff}])
        self.assertEqual(result['files'][0]['diff'], cfg_diff)
        self.assertNotIn('diff', result['files'][1])

        failed = zarn_setup.setup_result(2, report(status=2, changed=False), '')
        self.assertNotIn('diff', zarn_setup.with_planned_diffs(failed, planned))

    def test_a_created_file_gets_its_diff_too(self):
        created = '--- /dev/null\n+++ workorder/test1.wo\n@@ -0,0 +1 @@\n+b\n'
        planned = zarn_setup.setup_result(3, report(status=3, changed=True, files=[
            {'path': 'workorder/test1.wo', 'action': 'create', 'diff': created}]), '',
            check_mode=True, diff=True)
        done = zarn_setup.setup_result(0, report(changed=True, files=[
            {'path': 'workorder/test1.wo', 'action': 'create'}]), '')
        result = zarn_setup.with_planned_diffs(done, planned)
        self.assertEqual(result['diff'], [{'prepared': created}])

    def test_a_failure_after_replacing_files_reports_the_change(self):
        backups = [{'path': 'zarnagent.cfg', 'kept_as': 'zarnagent.cfg.bak'}]
        result = zarn_setup.setup_result(2, report(
            status=2, changed=True, backup='zarnagent.cfg.bak', backups=backups,
            files=[{'path': 'zarnagent.cfg', 'action': 'replace'}],
            errors=["zarn-setup: cannot flush '/srv/agent' to disk: Input/output error"]), '')
        self.assertTrue(result['failed'])
        self.assertTrue(result['changed'])
        self.assertEqual(result['backups'], backups)
        self.assertEqual(result['files'][0]['action'], 'replace')

    def test_a_failure_carries_every_message_by_key_and_the_status(self):
        # The answer file is the module's own, on zarn-setup's standard input: its lines are
        # nobody's to look up. What is not a refused answer is passed on as it is.
        errors = ['<stdin>:7: state-code: first problem', '<stdin>:9: organization: second',
                  'zarn-setup: something else']
        problems = [
            {'file': None, 'line': 7, 'key': 'state-code', 'message': 'first problem'},
            {'file': None, 'line': 9, 'key': 'organization', 'message': 'second'},
        ]
        result = zarn_setup.setup_result(
            65, report(status=65, errors=errors, problems=problems, directory=None),
            '\n'.join(errors) + '\n')
        self.assertTrue(result['failed'])
        by_key = ['answers: state-code: first problem', 'answers: organization: second',
                  'zarn-setup: something else']
        self.assertEqual(result['errors'], by_key)
        self.assertEqual(result['problems'], [dict(p, line=None) for p in problems])
        self.assertEqual((result['status'], result['rc']), (65, 65))
        self.assertEqual(result['msg'], 'zarn-setup ended with status 65: ' + '; '.join(by_key))
        self.assertNotIn('<stdin>', json.dumps(result))

    def test_a_value_read_back_keeps_its_file_and_line(self):
        # Lines of the installation's files are there for the operator to look at.
        problem = {'file': 'zarnagent.cfg', 'line': 13, 'key': 'test-server-url',
                   'message': 'Not a URL'}
        error = 'zarn-setup: zarnagent.cfg:13: test-server-url: Not a URL; the placeholder is ' \
                'written instead'
        result = zarn_setup.setup_result(0, report(changed=True, errors=[error],
                                                   problems=[problem]), '')
        self.assertEqual(result['problems'], [problem])
        self.assertEqual(result['errors'], [error])

    def test_without_a_report_standard_error_stands_in(self):
        result = zarn_setup.setup_result(
            64, '', "zarn-setup: unrecognized option '--json'\nTry 'zarn-setup --help'.\n\n")
        self.assertTrue(result['failed'])
        self.assertFalse(result['changed'])
        self.assertEqual(result['errors'], ["zarn-setup: unrecognized option '--json'",
                                            "Try 'zarn-setup --help'."])
        self.assertIn('no JSON report', result['msg'])


class CheckResultTest(unittest.TestCase):
    FINDINGS = [
        {'path': 'zarnagent.cfg', 'kind': 'placeholder', 'message': 'placeholder URL'},
        {'path': 'pki/TOVAKAS2TEST.cer', 'kind': 'certificate-missing', 'message': 'no cert'},
    ]

    def test_findings_fail_unless_only_reported(self):
        cases = [
            # (status, findings, fail_on_findings, failed)
            (0, [], True, False),
            (3, self.FINDINGS, True, True),
            (3, self.FINDINGS, False, False),
            (66, [], False, True),
            (65, [], False, True),
        ]
        for status, findings, fail_on_findings, want_failed in cases:
            with self.subTest(status=status, fail_on_findings=fail_on_findings):
                result = zarn_setup.check_result(
                    status, report(status=status, findings=findings), '',
                    fail_on_findings=fail_on_findings)
                self.assertEqual(result.get('failed', False), want_failed)
                self.assertIs(result['changed'], False)
                self.assertEqual(result['status'], status)
                if status in (0, 3):
                    self.assertEqual(result['findings'], findings)
                    self.assertEqual(result['certificates'], [])

    def test_failing_on_findings_names_them(self):
        result = zarn_setup.check_result(3, report(status=3, findings=self.FINDINGS), '')
        self.assertEqual(result['msg'],
                         '2 findings in /srv/agent: placeholder URL; no cert')

    def test_knows_the_kinds_the_report_schema_has(self):
        with open(SCHEMA, encoding='utf-8') as f:
            schema = json.load(f)
        kinds = schema['properties']['findings']['items']['properties']['kind']['enum']
        self.assertEqual(list(zarn_setup.FINDING_KINDS), kinds)

    def test_ignored_kinds_fail_nothing_but_are_returned_and_counted(self):
        cases = [
            # (ignore, failed, msg)
            ((), True, '2 findings in /srv/agent: placeholder URL; no cert'),
            (('placeholder',), True, '1 finding in /srv/agent: no cert'),
            (('placeholder', 'certificate-missing'), False, None),
            (('writable',), True, '2 findings in /srv/agent: placeholder URL; no cert'),
        ]
        for ignore, want_failed, msg in cases:
            with self.subTest(ignore=ignore):
                result = zarn_setup.check_result(3, report(status=3, findings=self.FINDINGS), '',
                                                 ignore=ignore)
                self.assertEqual(result.get('failed', False), want_failed)
                self.assertEqual(result.get('msg'), msg)
                self.assertEqual(result['findings'], self.FINDINGS)
                # Every kind, so that a dashboard finds the same keys on every host.
                self.assertEqual(sorted(result['counts']), sorted(zarn_setup.FINDING_KINDS))
                self.assertEqual(dict((k, n) for k, n in result['counts'].items() if n),
                                 {'placeholder': 1, 'certificate-missing': 1})

    def test_diff_mode_hands_ansible_the_diff_of_each_file_that_differs(self):
        diff = '--- zarnagent.cfg\tinstalled\n+++ zarnagent.cfg\tnew\n@@ -1 +1 @@\n-a\n+b\n'
        files = [{'path': 'zarnagent.cfg', 'action': 'replace', 'diff': diff},
                 {'path': 'workorder/tovak.wo', 'action': 'unchanged'}]
        findings = [{'path': 'zarnagent.cfg', 'kind': 'modified', 'message': 'differs'}]
        stdout = report(status=3, files=files, findings=findings)
        self.assertEqual(zarn_setup.check_result(3, stdout, '', diff=True)['diff'],
                         [{'prepared': diff}])
        self.assertNotIn('diff', zarn_setup.check_result(3, stdout, ''))


if __name__ == '__main__':
    unittest.main()
