#pragma once
// Small tests on plug-in ids and host names. [[ any_thread ]]

#include <QString>

#include <cstdint>

/** True for the out-of-process VST2 ids, 100,000 to 199,999. */
bool isOutOfProcessVst2Id(std::int32_t id);

/** Equal without regard to case, or one is the other with "www." in front. */
bool hostsMatch(const QString& a, const QString& b);
