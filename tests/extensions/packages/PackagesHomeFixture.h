#pragma once
// A fixture whose packages home is a fresh folder with the real scanner
// installed, and a second folder to build packages in.

#include "extensions/packages/PackageScan.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pkgtest {

class PackagesHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("MORVELLAN_PACKAGES_HOME", home.path().toUtf8());
        Packages::installScanner();
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_PACKAGES_HOME");
        Packages::scanHook() = {};
    }
    QTemporaryDir home, work;
};

} // namespace pkgtest
