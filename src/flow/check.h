#pragma once

#include "console/console.h"
#include "flow/run_report.h"
#include "platform/platform.h"

/// --check: audits the installation in the current directory without asking or changing
/// anything. Reads it back, renders what its answers give, and prints one line for each finding
/// ("PATH: KIND: what"): an entry of the set that is missing, a file that differs from what the
/// answers give ("modified"; with `diff` its unified diff too) or that disagrees with the others
/// ("mixed"), a leftover temporary file, a placeholder still in place, a certificate or key file
/// named by zarnagent.cfg that is not in pki, an entry that group or others may write. Ends with
/// one summary line. Returns kExitDone without findings, kExitWouldChange with any,
/// kExitNoInstallation without zarnagent.cfg, kExitDataError when zarnagent.cfg cannot be read
/// back (each problem said), kExitIncomplete when the directory cannot be opened.
int CheckInstall(Console& console, Platform& platform, bool diff, RunReport* report = nullptr);
