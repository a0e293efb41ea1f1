// Stands in for the program's headless render mode in the comparison tests:
// checks its argument list, reports progress the way the render mode does and
// writes a one-second stereo WAV whose tone follows the project's bytes.
// Markers in the project text pick a misbehaviour: "#empty" (header only),
// "#crash" (dies half-way through the file), "#hang", "#linger" (stays after
// the done line), "#exit1" (no done line, exit code 1), "#exit0" (no done
// line, exit code 0).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

void put16(std::string& out, std::uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

std::string header(std::uint32_t dataBytes)
{
    std::string h = "RIFF";
    put32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);
    put16(h, 2);
    put32(h, 44100);
    put32(h, 44100 * 4);
    put16(h, 4);
    put16(h, 16);
    h += "data";
    put32(h, dataBytes);
    return h;
}

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 8 || std::strcmp(argv[1], "--import-render") != 0 || std::strcmp(argv[3], "--out") != 0
        || std::strcmp(argv[5], "--deviceless-rate") != 0 || std::strcmp(argv[6], "44100") != 0
        || std::strcmp(argv[7], "--fast-settle") != 0)
        return 2;
    const std::string project = argv[2];
    const std::string out = argv[4];
    if (const char* log = std::getenv("FAKE_RENDER_LOG")) {
        std::ofstream calls(log, std::ios::app);
        const char* threads = std::getenv("MORVELLAN_MIX_THREADS");
        calls << project << '\t' << out << '\t' << (threads ? threads : "(unset)") << '\n';
    }
    std::ifstream in(project, std::ios::binary);
    if (!in)
        return 3;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto has = [&](const char* marker) { return bytes.find(marker) != std::string::npos; };

    say("MORVELLAN_RENDER_PROGRESS load 0 2 ZamComp\n");
    if (has("#hang")) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    say("MORVELLAN_RENDER_PROGRESS settle 1 2\n");
    const std::uint32_t frames = 44100;
    say("MORVELLAN_RENDER_PROGRESS render 0 44100\n");
    say("MORVELLAN_RENDER_PROGRESS render 22050 44100\n");

    unsigned sum = 0;
    for (unsigned char c : bytes)
        sum += c;
    const double frequency = 220.0 + sum % 400;
    std::string data;
    if (!has("#empty")) {
        data.reserve(frames * 4);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const auto v = std::int16_t(std::lround(0.5 * 32767 * std::sin(2 * M_PI * frequency * i / 44100.0)));
            put16(data, std::uint16_t(v));
            put16(data, std::uint16_t(v));
        }
    }
    std::ofstream wav(out, std::ios::binary | std::ios::trunc);
    wav << header(std::uint32_t(data.size()));
    if (has("#crash")) {
        wav.write(data.data(), std::streamsize(data.size() / 2));
        wav.flush();
        std::abort();
    }
    wav << data;
    wav.close();
    if (has("#exit1"))
        return 1;
    if (has("#exit0"))
        return 0;
    say("MORVELLAN_RENDER_DONE\n");
    if (has("#linger"))
        std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}
