// SPDX-License-Identifier: Apache-2.0
#pragma once

// Runs velmora-cli (or another of our programs) as a user would, with files in a scratch
// directory of its own.

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Input text is written to a file in the scratch directory, the child runs with its three standard
// streams on files, and what it wrote is read back once it has ended. With files instead of pipes,
// a child with much output cannot block while the parent waits. The stream files have fixed names,
// so runs in one Scratch must follow one another, each overwriting the last. The child inherits
// this process's environment through environ.
extern char **environ;

struct RunResult {
    // Stays -1 until a child has been waited for; an ended child gives 0 or more.
    int status = -1;
    std::string out;
    std::string err;
};

class Scratch
{
public:
    Scratch()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora-cli-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        dir_ = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored; // a leftover in the temporary folder is no test failure
        // This overload reports through the error code, where a thrown error would leave the
        // destructor and end the test program.
        std::filesystem::remove_all(dir_, ignored);
    }
    // A copy's destructor would remove the directory while the other still uses it.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string operator/(const std::string &name) const { return path(name); }

    std::string write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    // A file that cannot be opened reads as an empty string, not as an error.
    static std::string read(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

#ifdef VELMORA_CLI
    RunResult run(const std::vector<std::string> &args, const std::string &input = "",
                  const std::string &output = "") const
    {
        return runProgram(VELMORA_CLI, args, input, output);
    }
#endif

    // output: where standard output goes instead of a scratch file (/dev/full, say).
    RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                         const std::string &input = "", const std::string &output = "") const
    {
        const std::string in = write(".stdin", input);
        const std::string out = output.empty() ? path(".stdout") : output;
        const std::string err = path(".stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The program's path doubles as argv[0]. These strings must outlive the spawn, because
        // argv only points into them.
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        RunResult result;
        // posix_spawn does not search PATH, so program must be a path. It returns an error number,
        // not -1.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("posix_spawn");
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        // Follows the shell's convention: exit code 1 gives 1, and an end by signal 11 gives 139.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = output.empty() ? read(out) : std::string();
        result.err = read(err);
        return result;
    }

private:
    std::string dir_;
};
