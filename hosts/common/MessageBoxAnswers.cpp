#include "hosts/common/MessageBoxAnswers.h"

#include <atomic>

namespace hostcommon {

namespace {

MessageBoxLog& messageBoxLog()
{
    static MessageBoxLog log;
    return log;
}

std::atomic<int> gRetries{0};

int pick(std::uint32_t type)
{
    const std::uint32_t set = type & 0xFu;
    const std::uint32_t defaultIndex = (type >> 8) & 0xFu;
    auto ofThree = [&](int a, int b, int c) {
        const int buttons[3] = {a, b, c};
        return defaultIndex < 3 ? buttons[defaultIndex] : a;
    };
    auto ofTwo = [&](int a, int b) { return defaultIndex == 1 ? b : a; };
    switch (set) {
    case 2:
        return ofThree(3, 4, 5);
    case 3:
        return ofThree(6, 7, 2);
    case 4:
        return ofTwo(6, 7);
    case 5:
        return ofTwo(4, 2);
    case 6:
        return ofThree(2, 10, 11);
    default:
        return 1;
    }
}

} // namespace

int patchMessageBoxEntryPoints(MessageBoxLog log)
{
    messageBoxLog() = std::move(log);
    return 0;
}

int answerMessageBoxSilently(const std::string& caption, const std::string& text, std::uint32_t type)
{
    int answer = pick(type);
    if ((answer == 4 || answer == 10) && gRetries.fetch_add(1) + 1 >= 3)
        answer = (type & 0xFu) == 2 ? 3 : 2;
    if (const MessageBoxLog& log = messageBoxLog()) {
        std::string shown = text.substr(0, 200);
        for (char& c : shown)
            if (c == '\r' || c == '\n')
                c = ' ';
        log("answered a plugin message box without showing it [" + caption + "] \"" + shown + "\" -> "
            + std::to_string(answer));
    }
    return answer;
}

} // namespace hostcommon
