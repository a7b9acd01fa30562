/*
 * Checks VolumeInfo end to end against a FakeVolumeSource. The fixture installs the source,
 * rescans and enables notifications. Each test then sets roots and media states on the source and
 * drives rescanInternal, notifyChange or deviceNotificationHelper.onDeviceChange. It compares the
 * volume list, the probes and scans the source counted, the trace lines and the calls a
 * RecordingListener saw. Listeners see 0 for an arrival and 1 for a removal. TearDown disables
 * notifications and rescans an empty root list before detaching the source, so no volume or source
 * carries over into the next test.
 */
#include "gp/VolumeInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "VolumeTestSupport.h"
#include "gp/DeviceNotificationHelper.h"
#include "gp/Trace.h"
#include "gp/TraceOutput.h"
#include "gp/VolumeSource.h"

namespace {

namespace VolumeInfo = KELV::GP::VolumeInfo;
namespace Kind = KELV::GP::VolumeInfo::Kind;
using KELV::GP::deviceNotificationHelper;
using KELV::GP::DriveType;
using KELV::GP::MediaState;
using morvane::test::FakeVolumeSource;
using morvane::test::Notification;
using morvane::test::RecordingListener;
using Volume = VolumeInfo::Volume;

// Collects every trace line in order, so a test can compare the exact diagnostics a rescan wrote.
struct CapturedDebugOutput : KELV::GP::TRACE::DebugOutput {
    std::vector<std::wstring> lines;
    void write(std::wstring_view line) override { lines.emplace_back(line); }
};

class VolumeInfoTest : public ::testing::Test {
protected:
    // setVolumeSource must come first because the rescan below reads from it; that rescan sees no
    // roots yet, so each test starts from an empty list.
    void SetUp() override {
        VolumeInfo::setVolumeSource(source_);
        VolumeInfo::rescanInternal();
        VolumeInfo::setEnabled(true);
        // Trace output goes to trace_ only between SetUp and TearDown; TearDown resets it to
        // nullptr before trace_ is destroyed with the fixture.
        KELV::GP::TRACE::setDebugOutput(&trace_);
    }
    void TearDown() override {
        VolumeInfo::setEnabled(false);
        KELV::GP::TRACE::setDebugOutput(nullptr);
        source_->setRoots({});
        VolumeInfo::rescanInternal();
        VolumeInfo::setVolumeSource(nullptr);
    }

    std::shared_ptr<FakeVolumeSource> source_ = std::make_shared<FakeVolumeSource>();
    CapturedDebugOutput trace_;
};

TEST_F(VolumeInfoTest, RescanMapsDriveTypesToKinds) {
    // Covers each DriveType, lower-case letters, a raw value 9 cast to DriveType, a UNC share,
    // mount points and an empty root. The expected list shows letters upper-cased, trailing
    // separators stripped, letter 0 for roots without a drive letter, and both the empty root and
    // the disc-less E: left out.
    source_->setRoots({
        {L"c:\\", DriveType::Fixed},
        {L"D:\\", DriveType::Cdrom},
        {L"E:\\", DriveType::Cdrom},
        {L"A:\\", DriveType::Removable},
        {L"b:\\", DriveType::Removable},
        {L"F:\\", DriveType::Removable},
        {L"G:\\", DriveType::Remote},
        {L"H:\\", DriveType::Ramdisk},
        {L"I:\\", DriveType::NoRootDir},
        {L"J:\\", static_cast<DriveType>(9)},
        {L"K:\\", DriveType::Unknown},
        {L"\\\\server\\share\\", DriveType::Remote},
        {L"/media/stick", DriveType::Removable},
        {L"/", DriveType::Fixed},
        {L"", DriveType::Fixed},
    });
    // Only probed roots need a media state; J:, K: and /media/stick get none and are still listed.
    source_->setMedia(L"D:", MediaState::Present);
    source_->setMedia(L"E:", MediaState::Absent);  // optical drive without a disc
    source_->setMedia(L"A:", MediaState::Absent);  // floppies are never asked
    source_->setMedia(L"F:", MediaState::Present);

    // Returns true when the rescan ends with a non-empty list; the next test shows false for an
    // empty one.
    EXPECT_TRUE(VolumeInfo::rescanInternal());

    // The list keeps root order. H: (Ramdisk) and I: (NoRootDir) both map to Kind::Fixed. The
    // Removable roots A: and B: become Kind::Floppy, while F: stays Kind::Removable.
    const std::vector<Volume> expected = {
        {L"C:", Kind::Fixed, L'C'},
        {L"D:", Kind::Optical, L'D'},
        {L"A:", Kind::Floppy, L'A'},
        {L"B:", Kind::Floppy, L'B'},
        {L"F:", Kind::Removable, L'F'},
        {L"G:", Kind::Network, L'G'},
        {L"H:", Kind::Fixed, L'H'},
        {L"I:", Kind::Fixed, L'I'},
        {L"J:", Kind::Unknown, L'J'},  // the probe cannot open it, so it counts as present
        {L"K:", Kind::Unknown, L'K'},
        {L"\\\\server\\share", Kind::Network, 0},
        {L"/media/stick", Kind::Removable, 0},
        {L"/", Kind::Fixed, 0},
    };
    EXPECT_EQ(VolumeInfo::volumes(), expected);

    // Only optical, Unknown and non-floppy removable roots are probed, in root order; fixed,
    // network and floppy roots never reach the source.
    const std::vector<std::wstring> probed = source_->probed();
    EXPECT_EQ(probed, (std::vector<std::wstring>{L"D:", L"E:", L"F:", L"J:", L"K:", L"/media/stick"}));

    // I: is still listed after its NoRootDir line, and J: is traced with its raw value 9; the
    // three lines must appear in exactly this order.
    EXPECT_EQ(trace_.lines, (std::vector<std::wstring>{
                                L"GP.VolumeInfo.rescanInternal: DriveType DRIVE_NO_ROOT_DIR detected!?!\n",
                                L"GP.VolumeInfo.rescanInternal: unknown DriveType: 9\n",
                                L"GP.VolumeInfo.rescanInternal: unknown DriveType: 0\n",
                            }));
}

TEST_F(VolumeInfoTest, RescanWithoutVolumesEmptiesTheListAndSaysSo) {
    source_->setRoots({{L"C:\\", DriveType::Fixed}});
    ASSERT_TRUE(VolumeInfo::rescanInternal());
    // E: is an optical drive with no disc, so this rescan lists nothing, returns false and
    // replaces the earlier C: entry instead of keeping it.
    source_->setRoots({{L"E:\\", DriveType::Cdrom}});
    source_->setMedia(L"E:", MediaState::Absent);
    EXPECT_FALSE(VolumeInfo::rescanInternal());
    EXPECT_TRUE(VolumeInfo::volumes().empty());
}

TEST_F(VolumeInfoTest, MediaProbe) {
    // X: is not among the source's roots; the kind comes from the Volume passed to isMediaPresent,
    // and each case overwrites the answer before asking.
    source_->setMedia(L"X:", MediaState::Absent);
    // Fixed and Network are reported present without asking the source. Removable, Optical,
    // Unknown and Floppy ask it, and only an Absent answer makes them missing, so Unreadable
    // counts as present. A Floppy is asked here even though the rescan skips A: and B:, so that
    // skip is made by the rescan itself.
    struct Case {
        std::uint32_t kind;
        MediaState answer;
        bool present;
        bool asked;
    } cases[] = {
        {Kind::Fixed, MediaState::Absent, true, false},
        {Kind::Network, MediaState::Absent, true, false},
        {Kind::Removable, MediaState::Absent, false, true},
        {Kind::Removable, MediaState::Present, true, true},
        {Kind::Optical, MediaState::Unreadable, true, true},
        {Kind::Unknown, MediaState::Absent, false, true},
        {Kind::Floppy, MediaState::Present, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " answer " << static_cast<int>(c.answer));
        source_->setMedia(L"X:", c.answer);
        const std::size_t before = source_->probed().size();
        EXPECT_EQ(VolumeInfo::isMediaPresent({L"X:", c.kind, L'X'}), c.present);
        // Counting probes before and after isolates whether this one call queried the source.
        EXPECT_EQ(source_->probed().size() - before, c.asked ? 1u : 0u);
    }
}

TEST_F(VolumeInfoTest, DisabledNotificationDoesNothing) {
    RecordingListener listener;
    listener.registerFor();
    source_->setRoots({{L"E:\\", DriveType::Removable}});
    // Disabled after SetUp enabled it. The roots now hold E:, so a rescan would have listed it;
    // the unchanged scan count and empty list therefore show that nothing ran.
    VolumeInfo::setEnabled(false);
    const int scans = source_->scans();
    VolumeInfo::notifyChange(VolumeInfo::Arrived, {L"E:", 0, L'E'});
    EXPECT_EQ(source_->scans(), scans);
    EXPECT_TRUE(VolumeInfo::volumes().empty());
    EXPECT_TRUE(listener.calls().empty());
}

TEST_F(VolumeInfoTest, VolumeAppearsChangesKindAndDisappears) {
    RecordingListener listener;
    listener.registerFor();
    source_->setRoots({{L"C:\\", DriveType::Fixed}});
    VolumeInfo::rescanInternal();

    // A stick is plugged in.
    source_->setRoots({{L"C:\\", DriveType::Fixed}, {L"E:\\", DriveType::Removable}});
    // Code 0 with a bare letter is an arrival: it rescans, and the listener gets E: with the kind
    // found in the new list, Removable.
    deviceNotificationHelper.onDeviceChange(0, L"E");
    // The same letter comes back as an optical drive with a disc.
    source_->setRoots({{L"C:\\", DriveType::Fixed}, {L"E:\\", DriveType::Cdrom}});
    source_->setMedia(L"E:", MediaState::Present);
    // "e:\\" is normalised to "E:", so this second arrival updates the same entry, now Optical
    // because the disc is Present.
    deviceNotificationHelper.onDeviceChange(0, L"e:\\");
    EXPECT_EQ(VolumeInfo::volumes(),
              (std::vector<Volume>{{L"C:", Kind::Fixed, L'C'}, {L"E:", Kind::Optical, L'E'}}));

    // Removal drops it from the list without asking the platform again.
    const int scans = source_->scans();
    // Code 1 is a removal: the entry is dropped without a rescan, and the listener still gets the
    // Optical kind the entry had in the list.
    deviceNotificationHelper.onDeviceChange(1, L"E");
    EXPECT_EQ(source_->scans(), scans);
    EXPECT_EQ(VolumeInfo::volumes(), (std::vector<Volume>{{L"C:", Kind::Fixed, L'C'}}));

    EXPECT_EQ(listener.calls(), (std::vector<Notification>{{0, {L"E:", Kind::Removable, L'E'}},
                                                           {0, {L"E:", Kind::Optical, L'E'}},
                                                           {1, {L"E:", Kind::Optical, L'E'}}}));
}

TEST_F(VolumeInfoTest, UnlistedVolumeIsReportedAsGiven) {
    RecordingListener listener;
    listener.registerFor();
    // Arrived, but the drive has no medium and so is not listed after the rescan.
    source_->setRoots({{L"E:\\", DriveType::Cdrom}});
    source_->setMedia(L"E:", MediaState::Absent);
    // An arrival the rescan does not list is reported with Kind::Unknown; a removal of an unlisted
    // volume keeps the kind the caller gave, Kind::Fixed for Q:.
    deviceNotificationHelper.onDeviceChange(0, L"E");
    // Removed, though never listed.
    VolumeInfo::notifyChange(VolumeInfo::Removed, {L"Q:", Kind::Fixed, L'Q'});
    EXPECT_EQ(listener.calls(), (std::vector<Notification>{{0, {L"E:", Kind::Unknown, L'E'}},
                                                           {1, {L"Q:", Kind::Fixed, L'Q'}}}));
}

TEST_F(VolumeInfoTest, MountPointEventsUseTheMountPointAsDrive) {
    RecordingListener listener;
    listener.registerFor();
    source_->setRoots({{L"/media/stick", DriveType::Removable}});
    // The trailing slash is stripped, so arrival and removal name the same mount point
    // "/media/stick".
    deviceNotificationHelper.onDeviceChange(0, L"/media/stick/");
    deviceNotificationHelper.onDeviceChange(1, L"/media/stick");
    // A null or empty name is dropped without telling the listener, as the expected two calls
    // show.
    deviceNotificationHelper.onDeviceChange(0, nullptr);
    deviceNotificationHelper.onDeviceChange(0, L"");
    EXPECT_EQ(listener.calls(), (std::vector<Notification>{{0, {L"/media/stick", Kind::Removable, 0}},
                                                           {1, {L"/media/stick", Kind::Removable, 0}}}));
}

TEST_F(VolumeInfoTest, RegistrationsFilterByDriveKindAndLetter) {
    // Both drives are listed, so each notification below reaches listeners with the listed kind
    // even though it is given kind 0, and the kind filters match against that.
    source_->setRoots({{L"C:\\", DriveType::Fixed}, {L"E:\\", DriveType::Removable}});
    VolumeInfo::rescanInternal();
    // A zero or empty Registration field does not filter. Drive names compare case-sensitively, so
    // "e:" matches nothing. All set filters must hold together, so Removable with letter C matches
    // neither drive.
    struct Case {
        const char* label;
        VolumeInfo::Registration registration;
        bool toldAboutFixedC;
        bool toldAboutRemovableE;
    } cases[] = {
        {"everything", {L"", 0, 0, nullptr}, true, true},
        {"removable_kind", {L"", Kind::Removable, 0, nullptr}, false, true},
        {"fixed_or_removable", {L"", Kind::Fixed | Kind::Removable, 0, nullptr}, true, true},
        {"optical_kind", {L"", Kind::Optical, 0, nullptr}, false, false},
        {"drive_E", {L"E:", 0, 0, nullptr}, false, true},
        {"drive_lower_case_is_another_drive", {L"e:", 0, 0, nullptr}, false, false},
        {"letter_C", {L"", 0, L'C', nullptr}, true, false},
        {"letter_and_kind_disagree", {L"", Kind::Removable, L'C', nullptr}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingListener listener;
        VolumeInfo::Registration registration = c.registration;
        registration.listener = &listener;
        VolumeInfo::addRegistration(registration);
        VolumeInfo::notifyChange(VolumeInfo::Arrived, {L"C:", 0, L'C'});
        VolumeInfo::notifyChange(VolumeInfo::Arrived, {L"E:", 0, L'E'});
        const auto calls = listener.calls();
        // Asks only whether any call named the drive, regardless of how often or with which code.
        const auto told = [&](const wchar_t* drive) {
            return std::any_of(calls.begin(), calls.end(),
                               [&](const Notification& n) { return n.volume.drive == drive; });
        };
        EXPECT_EQ(told(L"C:"), c.toldAboutFixedC);
        EXPECT_EQ(told(L"E:"), c.toldAboutRemovableE);
    }
}

TEST_F(VolumeInfoTest, NewestRegistrationIsToldFirstAndNullListenersAreSkipped) {
    std::vector<std::string> order;
    // Registrations are walked newest first: first (Kind::Unknown), second, the listener-less one,
    // then first's original. That gives first, second, first, with the null listener skipped
    // instead of called.
    RecordingListener first("first", &order), second("second", &order);
    first.registerFor();
    VolumeInfo::addRegistration({L"", 0, 0, nullptr});
    second.registerFor();
    first.registerFor(Kind::Unknown);  // registered twice: told twice
    VolumeInfo::notifyChange(VolumeInfo::Removed, {L"Z:", 0, L'Z'});
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first"}));
    // Drops the listener-less registration added above, so it does not stay behind for later
    // tests.
    VolumeInfo::removeRegistrations(nullptr);
}

TEST_F(VolumeInfoTest, ListenerRegisteringDuringNotificationIsToldFromTheNextOneOn) {
    RecordingListener late;
    RecordingListener registrar;
    // Runs during each notification; the registrations it adds must not be visited by the walk
    // already in progress.
    registrar.action = [&](int, const Volume&) {
        // Each notification adds another registration; the list grows under the walk.
        late.registerFor();
        // The 64 extra registrations name drive "never", so they match no notification and only
        // enlarge the list while it is walked.
        for (int i = 0; i < 64; ++i)
            VolumeInfo::addRegistration({L"never", 0, 0, &late});
    };
    registrar.registerFor();
    VolumeInfo::notifyChange(VolumeInfo::Removed, {L"Z:", 0, L'Z'});
    EXPECT_EQ(registrar.calls().size(), 1u);
    EXPECT_TRUE(late.calls().empty());
    // late's registration from the first round is now visited, once; the one added during this
    // walk is not.
    VolumeInfo::notifyChange(VolumeInfo::Removed, {L"Y:", 0, L'Y'});
    EXPECT_EQ(registrar.calls().size(), 2u);
    EXPECT_EQ(late.calls(), (std::vector<Notification>{{1, {L"Y:", 0, L'Y'}}}));
}

TEST_F(VolumeInfoTest, ListenerRemovedDuringNotificationIsNotToldAnyMore) {
    // Visit order is newest first: self, then remover, then doomed. remover destroys doomed before
    // the walk reaches it, so the walk must not call it afterwards.
    auto doomed = std::make_unique<RecordingListener>();
    doomed->registerFor();  // oldest: visited last
    RecordingListener remover;
    remover.action = [&](int, const Volume&) { doomed.reset(); };  // unregisters and destroys it
    remover.registerFor();
    RecordingListener self;
    // self removes its own registration while being notified; it gets this call but no later ones.
    self.action = [&](int, const Volume&) { VolumeInfo::removeRegistrations(&self); };
    self.registerFor();

    VolumeInfo::notifyChange(VolumeInfo::Removed, {L"Z:", 0, L'Z'});
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(remover.calls().size(), 1u);
    EXPECT_EQ(self.calls().size(), 1u);
    // Only remover is reached now: doomed is gone and self has unregistered.
    VolumeInfo::notifyChange(VolumeInfo::Removed, {L"Z:", 0, L'Z'});
    EXPECT_EQ(self.calls().size(), 1u);
    EXPECT_EQ(remover.calls().size(), 2u);
}

}  // namespace
