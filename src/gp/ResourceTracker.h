#pragma once
// Resource trackers attached to the library's allocators. The tracker only
// carries a display name; it counts nothing.
//
// Construction and destruction on any thread; name() from any thread.

namespace KELV::GP::DETAIL {

class ResourceTrackerBase {
public:
    ResourceTrackerBase() = default;
    virtual ~ResourceTrackerBase();
    ResourceTrackerBase(const ResourceTrackerBase&) = delete;
    ResourceTrackerBase& operator=(const ResourceTrackerBase&) = delete;
};

class TUResourceTracker : public ResourceTrackerBase {
public:
    TUResourceTracker() = default;
    ~TUResourceTracker() override;

    // Static string, never freed; "?" until someone names the tracker.
    const wchar_t* name() const { return name_; }

private:
    const wchar_t* name_ = L"?";
};

}  // namespace KELV::GP::DETAIL
