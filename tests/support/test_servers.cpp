#include "tests/support/test_servers.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

std::string serversDir()
{
    const char* source = std::getenv("VELORIN_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tools/servers/";
}

} // namespace

std::string commandOutput(const std::string& command)
{
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), got);
    pclose(pipe);
    return output;
}

bool startTestServer(TestServer& server, const char* script)
{
    std::array<char, 64> dir{};
    std::snprintf(dir.data(), dir.size(), "/tmp/velorin-servers-XXXXXX");
    if (mkdtemp(dir.data()) == nullptr) {
        server.why = "cannot make a directory for the server";
        return false;
    }
    server.script = serversDir() + script;
    server.dir = dir.data();
    // Into a file, not a pipe: the servers keep the script's outputs open,
    // and a pipe would not end while they run.
    const std::string log = server.dir + "/start.log";
    if (std::system((server.script + " start " + server.dir + " >" + log + " 2>&1").c_str()) != 0) {
        std::ifstream reason(log);
        std::getline(reason, server.why);
        stopTestServer(server);
        return false;
    }
    std::ifstream env(server.dir + "/env");
    std::string line;
    while (std::getline(env, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) server.env[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return true;
}

void stopTestServer(TestServer& server)
{
    if (server.dir.empty()) return;
    (void)std::system((server.script + " stop " + server.dir + " >/dev/null 2>&1").c_str());
    commandOutput("rm -rf " + server.dir);
    server.dir.clear();
}
