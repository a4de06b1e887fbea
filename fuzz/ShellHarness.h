// The simulator's money and answers for the fuzz targets that talk to it: a fresh platform with an
// empty ledger in the scratch folder and no audit log.
#pragma once

#include "fuzz/FuzzSupport.h"
#include "tools/shell/Shell.h"

#include <memory>
#include <unistd.h>

inline std::unique_ptr<CShellPlatform> FreshShellPlatform(const std::string& ledgerPath)
{
    unlink(ledgerPath.c_str());
    SShellSettings settings;
    settings.ledgerPath = ledgerPath;
    settings.auditPath = "/dev/null";
    auto platform = std::make_unique<CShellPlatform>(settings);
    FUZZ_CHECK(platform->Open());
    return platform;
}
