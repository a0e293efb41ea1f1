#pragma once
// A real ZamComp in the in-process host with its Threshold moved the way the
// plug-in's own editor moves it. The host's headers come before any Qt header.
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/Vst3Host.h"
#include "plugins/vst3/Vst3HostContext.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

struct ZamCompEditor
{
    static constexpr int kBlock = 256;

    vst3host::InProcHost& host;
    const int id;
    // A parameter the plug-in keeps in its state (the first ones are the wrapper's own).
    std::uint32_t pid = 0;
    bool found = false;
    std::vector<float> inL = std::vector<float>(kBlock, 0.1f), inR = std::vector<float>(kBlock, 0.1f);
    std::vector<float> outL = std::vector<float>(kBlock), outR = std::vector<float>(kBlock);
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };

    ZamCompEditor(vst3host::InProcHost& h, int instance)
        : host(h)
        , id(instance)
    {
        for (int i = 0; i < vst3host::parameterCount(host, id) && !found; ++i) {
            char name[64] = {};
            std::uint32_t p = 0;
            if (vst3host::parameterInfo(host, id, i, name, sizeof name, &p, nullptr, nullptr)
                && QString::fromUtf8(name).contains(QLatin1String("Threshold"))) {
                pid = p;
                found = true;
            }
        }
    }

    void process()
    {
        for (int b = 0; b < 4; ++b)
            ASSERT_TRUE(vst3host::processInChain(host, id, ins, outs, kBlock, false, nullptr, nullptr));
    }

    // The controller moves and tells the host, then a few blocks run.
    void set(double value)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(host.instancesLock);
            vst3host::InProcInstance* r = vst3host::findLive(host, id);
            ASSERT_TRUE(r && r->controller && r->hostContext);
            r->controller->setParamNormalized(pid, value);
            r->hostContext->performEdit(pid, value);
        }
        process();
    }

    double value() const
    {
        std::lock_guard<std::recursive_mutex> lock(host.instancesLock);
        return vst3host::findLive(host, id)->controller->getParamNormalized(pid);
    }
};
