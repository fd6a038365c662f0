// libFuzzer target for the settings file's stamp group scanner: for any
// text, what the file's reader reads outside the stamp and digest groups is
// the same with and without the group's sections as the scan found them,
// and the stamps the picker picks are what the reader reads for those keys
// (the check of tests/support/SettingsScanCheck.h, which the differential
// test runs over generated files). Where the scan says it is not sure, the
// store reads the file whole: nothing to compare.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/SettingsScanCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const QByteArray text =
        settingsscan::checked(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const settingsscan::Outcome out = settingsscan::check(text);
    if (!out.disagreements.isEmpty()) {
        std::fprintf(stderr, "settings_scan_fuzz: the scan and the reader disagree over \"%s\":\n  %s\n",
                     qPrintable(settingsscan::spelt(text)), qPrintable(out.disagreements.join(QStringLiteral("\n  "))));
        std::abort();
    }
    return 0;
}
