#pragma once
// The library's objects in static storage. They are built during static
// initialisation, before main(), and destroyed after it returns, in reverse
// order of declaration. Nothing may use them from another static initialiser
// or destructor.
//
// The volume members are guarded by their locks (see VolumeInfo); the trace
// channel set by the trace writer's lock. Several members serve modules of the
// library that this program does not include and stay untouched here.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gp/CriticalSection.h"
#include "gp/RegularAllocator.h"
#include "gp/VolumeInfo.h"

namespace KELV::GP::DETAIL {

// Base of the optional plug-in object the library can be handed (none here).
class ExtensionBase {
public:
    virtual ~ExtensionBase() = default;
};
class Extension : public virtual ExtensionBase {};

// A static object whose construction and destruction do nothing.
struct Inert {};

struct LibraryGlobals {
    std::set<std::string> traceChannels;  // enabled trace-channel prefixes
    void* reservedHandle = nullptr;
    std::function<void()> exitHook;
    std::map<std::wstring, std::wstring> pathAliases;
    std::wstring separatorPairs = L"/\\/\\";
    std::wstring wideScratch1;
    std::wstring wideScratch2;
    std::string narrowScratch1;
    std::string narrowScratch2;
    std::vector<std::uint64_t> valueTable1;
    std::vector<std::uint64_t> valueTable2;
    std::vector<std::uint64_t> valueTable3;
    std::vector<std::uint64_t> valueTable4;
    std::vector<std::string> nameTable;
    std::set<std::wstring> knownRoots;
    Inert inert1;
    Inert inert2;
    DA::RegularAllocator firstAllocator;
    DA::RegularAllocator secondAllocator;
    std::mutex libraryMutex;
    std::wstring driveSeparators = L":/\\";
    std::vector<VolumeInfo::Registration> registrations;  // guarded by registrationLock
    std::vector<VolumeInfo::Volume> volumes;              // guarded by volumeLock
    CriticalSection volumeLock;
    CriticalSection registrationLock;
    std::unique_ptr<Extension> extension;
};

// The one instance (defined in LibraryGlobals.cpp).
LibraryGlobals& libraryGlobals();

}  // namespace KELV::GP::DETAIL
