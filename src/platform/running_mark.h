// The mark by which Karvelo's installer and uninstaller tell that the program
// runs. Windows keeps a running program's .exe and DLLs from being written or
// removed, so an installer that went on regardless would leave old files
// beside new ones, and an uninstaller would leave files behind without itself.
// On Windows the mark is a named mutex in the Global namespace (seen from every
// session, as the program's files are shared by all), held while the object
// lives; packaging/windows/karvelo.nsi asks for the same name. Elsewhere there
// is nothing to mark. One file per system (CMake picks it).
#pragma once

namespace karvelo {

class RunningMark {
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    void* handle_ = nullptr;
};

}  // namespace karvelo
