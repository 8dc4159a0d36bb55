#pragma once

#include <chrono>
#include <cstdint>

#include "console/console.h"
#include "flow/command_line.h"
#include "flow/run_report.h"
#include "platform/platform.h"

/// When --check judges the certificates at, and how many days ahead it warns of an expiry.
struct CertificateCheck {
  int64_t now = 0;  // Seconds since 1970-01-01T00:00:00Z.
  int warn_days = kDefaultWarnDays;

  static CertificateCheck Now(int warn_days) {
    return {std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count(),
            warn_days};
  }
};

/// --check: audits the installation in the current directory without asking or changing
/// anything. Reads it back, renders what its answers give, and prints one line for each finding
/// ("PATH: KIND: what"): an entry of the set that is missing, a file that differs from what the
/// answers give ("modified"; with `diff` its unified diff too) or that disagrees with the others
/// ("mixed"), a leftover temporary file, a placeholder still in place, what AuditCertificates
/// finds of the certificate and key files, an entry that group or others may write. Then the
/// certificates read and what is not a finding (a file the agent has yet to make, a key not
/// compared), and one summary line. Returns kExitDone without findings, kExitWouldChange with any,
/// kExitNoInstallation without zarnagent.cfg, kExitDataError when zarnagent.cfg cannot be read
/// back (each problem said), kExitIncomplete when the directory cannot be opened.
int CheckInstall(Console& console, Platform& platform, bool diff, RunReport* report = nullptr,
                 const CertificateCheck& certificates = CertificateCheck::Now(kDefaultWarnDays));
