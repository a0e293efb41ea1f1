// Child program for the process, socket and shared-memory tests. Modes:
//   exit N                          exit with N
//   sleep                           sleep for a minute
//   crash                           dereference null
//   args OUTFILE ARG...             write the arguments, the working folder and
//                                   $MORVELLAN_TEST_VALUE to OUTFILE, one a line
//   socket PATH MESSAGE             connect, send MESSAGE + "\n", expect "ok\n"
//   shm NAME REQ RESP COUNT         COUNT times: wait for REQ, write word0 + 1000
//                                   into word1, set RESP
#include "platform/LocalSocket.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    const std::string mode = argv[1];
    if (mode == "exit" && argc >= 3)
        return std::atoi(argv[2]);
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode == "crash") {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        volatile int* nowhere = nullptr;
        return *nowhere;
    }
    if (mode == "args" && argc >= 3) {
        FILE* out = std::fopen(argv[2], "w");
        if (!out)
            return 101;
        for (int i = 3; i < argc; ++i)
            std::fprintf(out, "%s\n", argv[i]);
        char cwd[4096];
        std::fprintf(out, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
        const char* value = std::getenv("MORVELLAN_TEST_VALUE");
        std::fprintf(out, "%s\n", value ? value : "(unset)");
        std::fclose(out);
        return 0;
    }
    if (mode == "socket" && argc >= 4) {
        std::string error;
        platform::LocalSocket socket = platform::LocalSocket::connectTo(argv[2], &error);
        if (!socket.isOpen()) {
            std::fprintf(stderr, "connect: %s\n", error.c_str());
            return 102;
        }
        const std::string line = std::string(argv[3]) + "\n";
        if (!socket.sendAll(line.data(), line.size()))
            return 103;
        std::string reply;
        char c;
        while (reply.size() < 3 && socket.receive(&c, 1) == 1)
            reply += c;
        return reply == "ok\n" ? 0 : 104;
    }
    if (mode == "shm" && argc >= 6) {
        std::string error;
        platform::SharedMemory block = platform::SharedMemory::open(argv[2], 8, &error);
        platform::SharedEvent request = platform::SharedEvent::open(argv[3], &error);
        platform::SharedEvent response = platform::SharedEvent::open(argv[4], &error);
        if (!block.isValid() || !request.isValid() || !response.isValid()) {
            std::fprintf(stderr, "open: %s\n", error.c_str());
            return 105;
        }
        auto* words = static_cast<volatile std::uint32_t*>(block.data());
        const int count = std::atoi(argv[5]);
        for (int i = 0; i < count; ++i) {
            if (request.wait(5000) != platform::SharedEvent::WaitResult::Signalled)
                return 106;
            words[1] = words[0] + 1000;
            response.set();
        }
        return 0;
    }
    return 100;
}
