// SPDX-License-Identifier: MIT
// A program run from a test: fork and exec with its output on pipes, then its status.
#include "support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>  // environ, with the GNU extensions g++ turns on

#include <sstream>
#include <utility>

namespace tarvik_test {

namespace {

// getenv takes the first entry of a name: the run's own come first, then COM1 and COM2
// leading nowhere, then the environment without its TARVIK_COMn.
std::vector<std::string> environmentFor(const ProgramRun& run) {
    std::vector<std::string> environment;
    for (const auto& [name, value] : run.variables) {
        std::string entry = name;
        entry += '=';
        entry += value;
        environment.push_back(std::move(entry));
    }
    environment.push_back("TARVIK_COM1=/nonexistent/tarvik-test-com1");
    environment.push_back("TARVIK_COM2=/nonexistent/tarvik-test-com2");
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("TARVIK_COM", 0) != 0) {
            environment.push_back(variable);
        }
    }
    return environment;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

StartedProgram startProgram(const ProgramRun& run) {
    std::vector<std::string> environment = environmentFor(run);
    std::vector<std::string> arguments = run.arguments;
    std::vector<char*> argPointers = pointersTo(arguments);
    std::vector<char*> envPointers = pointersTo(environment);

    int outPipe[2];
    int errPipe[2] = {-1, -1};
    StartedProgram started;
    if (pipe2(outPipe, O_CLOEXEC) != 0 ||
        (!run.errorsWithOutput && pipe2(errPipe, O_CLOEXEC) != 0)) {
        return started;
    }
    started.pid = fork();
    if (started.pid == 0) {
        if (run.outPath != nullptr) {
            const int file = open(run.outPath, O_WRONLY);
            dup2(file, STDOUT_FILENO);
        } else {
            dup2(outPipe[1], STDOUT_FILENO);
        }
        dup2(run.errorsWithOutput ? outPipe[1] : errPipe[1], STDERR_FILENO);
        execve(argPointers[0], argPointers.data(), envPointers.data());
        _exit(127);
    }
    ::close(outPipe[1]);
    started.out = outPipe[0];
    if (!run.errorsWithOutput) {
        ::close(errPipe[1]);
        started.err = errPipe[0];
    }
    return started;
}

std::string readAll(int fd) {
    std::string text;
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return -1;
}

ProgramResult runProgram(const ProgramRun& run) {
    const StartedProgram started = startProgram(run);
    ProgramResult result;
    result.out = readAll(started.out);
    result.err = readAll(started.err);
    result.status = waitFor(started.pid);
    return result;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

}  // namespace tarvik_test
