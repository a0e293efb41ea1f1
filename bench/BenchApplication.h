#pragma once
// The application object of a benchmark that needs one: made when the benchmark
// starts and ended with it. No application outlives its benchmark, so none is left
// to end at program exit, after Qt's own statics are gone.

#include "app/MorvellanApplication.h"

#include <QCoreApplication>

#include <memory>

class BenchApplication
{
public:
    BenchApplication()
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QCoreApplication::instance() == nullptr)
            m_app = std::make_unique<MorvellanApplication>(m_argc, m_argv);
    }
    BenchApplication(const BenchApplication&) = delete;
    BenchApplication& operator=(const BenchApplication&) = delete;

    /** The program's application, null when another kind exists. */
    MorvellanApplication* get() const { return dynamic_cast<MorvellanApplication*>(QCoreApplication::instance()); }

private:
    int m_argc = 1;
    char m_name[16] = "morvellan_bench";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<MorvellanApplication> m_app;
};
