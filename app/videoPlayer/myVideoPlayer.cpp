/*
 * Plays one video through a stream, connection and video object kept in a single class-wide
 * record, while each player instance owns its buttons, listeners and notice receiver. playeMyVideo
 * stores the target and its file in that record, and setup on the current player closes the old
 * stream and starts a new one. The stream's metadata then fits the picture, reveals the controls
 * and supplies the duration that frameStep depends on. After that, each frame either moves the
 * knob to the stream's time or, during a drag, seeks the stream to the knob. A player must have
 * gone through onConstructed before playeMyVideo can find it.
 */
#include "app/videoPlayer/myVideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/storage/Files.h"
#include "platform/system/ClassRegistry.h"
#include "platform/system/HardwareVideo.h"

namespace videoPlayer {

using platform::DisplayObject;
using platform::Event;
using platform::MouseEvent;
using platform::String;
using platform::Value;

namespace {

// Runs as a static initialiser, so the class enters the registry without an explicit call; the
// bool only gives the lambda a place to run.
const bool registered = [] {
    platform::ClassRegistry::instance().add<myVideoPlayer>(u"videoPlayer.myVideoPlayer");
    return true;
}();

// The weak me does not keep a player alive, and meRaw is the mark that a player's destructor
// clears. A vid_duration of 0 means the length is not known.
struct Shared {
    std::weak_ptr<myVideoPlayer> me;
    myVideoPlayer* meRaw = nullptr;
    std::shared_ptr<platform::StreamConnection> connection;
    std::shared_ptr<platform::VideoStream> stream;
    std::shared_ptr<platform::Video> video;
    String vid_target;
    std::filesystem::path file;
    double vid_duration = 0;
};

// Allocated once and never deleted, so a player destroyed during program exit still finds a valid
// record.
Shared& shared() {
    static auto* s = new Shared();
    return *s;
}

// Both pointers stay set after closing, so a non-null s.stream means that a stream was made, not
// that it is still open.
void closeStream() {
    auto& s = shared();
    if (s.stream) platform::runGuarded("myVideoPlayer close", [&] { s.stream->close(); });
    if (s.connection) s.connection->close();
}

}  // namespace

// The stream's notice receiver; it outlives nothing of the player it serves.
class myVideoPlayer::Client : public platform::VideoStreamClient {
  public:
    explicit Client(myVideoPlayer* owner) : owner(owner) {}
    void onMetaData(const Value& info) override {
        if (owner) owner->metaData(info);
    }
    // The status itself is not read: any such notice puts the player in its paused state.
    void onPlayStatus(const Value&) override {
        if (owner) owner->togglePause(false);
    }
    void onXMPData(const Value&) override {}
    // A raw back pointer that the player's destructor clears. The stream is handed shared
    // ownership of this receiver, so a late notice may still arrive; it then finds null and is
    // dropped.
    myVideoPlayer* owner;
};

myVideoPlayer::myVideoPlayer() : client_(std::make_shared<Client>(this)) {}

myVideoPlayer::~myVideoPlayer() {
    client_->owner = nullptr;
    if (auto* st = stage()) {
        st->removeEventListener(stageUp_);
        st->removeEventListener(stageVideo_);
    }
    // Only the current player clears the mark. An older player that dies after a newer one was
    // made leaves the newer one in place.
    auto& s = shared();
    if (s.meRaw == this) s.meRaw = nullptr;
}

// Null until a player has been constructed, and again once the last one made is gone.
std::shared_ptr<myVideoPlayer> myVideoPlayer::ME() {
    auto& s = shared();
    auto me = s.me.lock();
    return me && s.meRaw ? me : nullptr;
}

const std::shared_ptr<platform::VideoStream>& myVideoPlayer::stream() {
    return shared().stream;
}
const std::shared_ptr<platform::Video>& myVideoPlayer::videoObject() {
    return shared().video;
}
const String& myVideoPlayer::vid_target() {
    return shared().vid_target;
}
double myVideoPlayer::vid_duration() {
    return shared().vid_duration;
}

void myVideoPlayer::onConstructed() {
    // From here on the static operations act on this player, in place of any made earlier.
    auto& s = shared();
    s.me = sharedAs<myVideoPlayer>();
    s.meRaw = this;
    play_ = Obj::get<platform::Clip>(u"play_mc", this);
    sound_ = Obj::get<platform::Clip>(u"sound_mc", this);
    back_ = Obj::get(u"back_mc", this);
    seekLine_ = Obj::get(u"seek_line_mc", this);
    seek_ = Obj::get(u"seek_mc", this);
    wait_ = Obj::get(u"wait_mc", this);
    dlLine_ = Obj::get(u"dlLine_mc", this);
    // A missing part is only traced; later code tests each pointer before using it. wait_ and
    // dlLine_ are not needed, so their absence is not reported.
    if (!play_ || !sound_ || !back_ || !seekLine_ || !seek_)
        platform::trace("myVideoPlayer : the player's artwork lacks a part it needs");
    if (play_) play_->gotoAndStop(1);
    if (sound_) sound_->gotoAndStop(1);
    backGround = back_;

    if (stage())
        arrived();
    else
        added_ = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) { arrived(); });
    removed_ = addEventListener(Event::REMOVED_FROM_STAGE, [this](Event&) { unload(); });
    frame_ = addEventListener(Event::ENTER_FRAME, [this](Event&) { frameStep(); });

    auto startSeeking = [this](Event&) { seeking = true; };
    if (seek_) seek_->addEventListener(MouseEvent::MOUSE_DOWN, startSeeking);
    if (seekLine_) seekLine_->addEventListener(MouseEvent::MOUSE_DOWN, startSeeking);
    auto pauseToggle = [this](Event&) { togglePause(); };
    if (play_) play_->addEventListener(MouseEvent::MOUSE_DOWN, pauseToggle);
    if (back_) back_->addEventListener(MouseEvent::MOUSE_DOWN, pauseToggle);
    if (sound_) sound_->addEventListener(MouseEvent::MOUSE_DOWN, [this](Event&) { toggleSound(); });
    for (auto& button : {play_, sound_})
        if (button) button->buttonMode = true;
    // The controls stay hidden until metadata arrives and metaData shows them.
    hideBTNs();
}

// listening_ keeps the stage listeners from being added twice. Without a stage nothing is marked,
// so a later call can still do the work.
void myVideoPlayer::arrived() {
    if (listening_) return;
    auto* st = stage();
    if (!st) return;
    listening_ = true;
    removeEventListener(added_);
    added_ = {};
    // The release is heard on the stage rather than on the knob, so a drag also ends when the
    // pointer has left the seek line.
    stageUp_ = st->addEventListener(MouseEvent::MOUSE_UP, [this](Event&) { seeking = false; });
    stageVideo_ = st->addEventListener(platform::VideoAvailabilityEvent::VIDEO_AVAILABILITY,
                                       [this](Event&) { setup(); });
}

// Gives the path only when it names an existing regular file. With a relative target,
// "videos/a.mp4" stays below the base and passes, while "../a.mp4" yields a path relative to the
// base that begins with ".." and is refused.
std::optional<std::filesystem::path> myVideoPlayer::resolve(const String& target) {
    if (target.empty()) return std::nullopt;
    namespace fs = std::filesystem;
    std::error_code ec;
    std::optional<fs::path> path;
    if (platform::startsWith(target, u"file:") || platform::startsWith(target, u"app:")) {
        path = platform::files::pathFromUrl(target);
    } else {
        fs::path p = platform::files::toPath(target);
        if (p.is_absolute()) {
            path = p;
        } else {
            // A relative path names a file of the application folder and may not climb out of it.
            const fs::path base = fs::weakly_canonical(platform::files::applicationDirectory(), ec);
            if (ec) return std::nullopt;
            // Dots and symbolic links are resolved before the comparison, so it is made between
            // real locations and not between spellings.
            fs::path full = fs::weakly_canonical(base / p, ec);
            if (ec) return std::nullopt;
            auto rel = full.lexically_relative(base);
            if (rel.empty() || *rel.begin() == "..") return std::nullopt;
            path = full;
        }
    }
    // The error_code overload reports a failed lookup as false instead of throwing; a directory is
    // refused as well.
    if (!path || !fs::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}

void myVideoPlayer::playeMyVideo(const String& target) {
    platform::trace(u"play this video : " + target);
    auto& s = shared();
    const size_t bar = target.find(u'|');
    // For "clip.mp4|extra" the bar is at index 8, so "clip.mp4" is kept.
    s.vid_target = bar == String::npos ? target : target.substr(0, bar);
    auto file = resolve(s.vid_target);
    auto me = ME();
    if (file && me) {
        s.file = *file;
        me->setup();
    } else {
        platform::trace("VIDEO IS NOT EXISTED!!");
    }
}

void myVideoPlayer::close() {
    closeStream();
}

void myVideoPlayer::setup() {
    auto& s = shared();
    // Idle mode is released together with the old stream and requested again below only if there
    // is a target to play.
    if (s.stream) {
        DevicePrefrence::systemIdleMode(false);
        closeStream();
    }
    s.connection = platform::StreamConnection::create();
    s.connection->connect();
    s.stream = platform::VideoStream::create(s.connection);
    // The receiver is set before play, so the metadata of the new video finds it.
    s.stream->setClient(client_);
    // Zero stops frameStep from placing the knob by the previous video's length until new metadata
    // comes.
    s.vid_duration = 0;
    // The old video object may sit in another player, so it is removed through its own parent.
    if (s.video && s.video->parent()) s.video->parent()->removeChild(s.video.get());
    s.video = platform::Video::create();
    s.video->setName(u"videoObject");
    s.video->smoothing = true;
    s.video->attachNetStream(s.stream);
    addChild(s.video);
    if (!s.vid_target.empty()) {
        DevicePrefrence::systemIdleMode(true);
        const String path = s.file.empty() ? s.vid_target : platform::files::toString(s.file);
        platform::runGuarded("myVideoPlayer play", [&] { s.stream->play(path); });
    }
}

void myVideoPlayer::metaData(const Value& info) {
    auto& s = shared();
    const double vw = info.get(u"width").toNumber(), vh = info.get(u"height").toNumber();
    if (back_ && s.video && vw > 0 && vh > 0 && std::isfinite(vw) && std::isfinite(vh)) {
        const double bw = back_->width(), bh = back_->height();
        // The smaller ratio fits the whole picture inside the area. A 640x360 video in a 400x300
        // area gives min(0.625, 0.83) = 0.625, so 400x225, centred with 37.5 above and below.
        const double scale = std::min(bw / vw, bh / vh);
        s.video->setWidth(vw * scale);
        s.video->setHeight(vh * scale);
        s.video->setX(back_->x() + (bw - s.video->width()) / 2);
        s.video->setY(back_->y() + (bh - s.video->height()) / 2);
    }
    const double d = info.get(u"duration").toNumber();
    s.vid_duration = std::isfinite(d) && d > 0 ? d : 0;
    showBTNs();
    if (play_) play_->gotoAndStop(2);
    if (sound_) sound_->gotoAndStop(1);
    frameStep();
}

void myVideoPlayer::togglePause(std::optional<bool> play) {
    auto& s = shared();
    if (!s.stream || !play_) return;
    // The button's frame is the record of the state: frame 1 means paused, so a toggle from there
    // plays.
    const bool toPlay = play ? *play : play_->currentFrame() == 1;
    if (toPlay) {
        // Resuming in the last two seconds starts over: with a length of 60, a time of 59 is above
        // 58 and rewinds to 0.
        if (s.stream->time() > s.vid_duration - 2) s.stream->seek(0);
        DevicePrefrence::systemIdleMode(true);
        s.stream->resume();
        play_->gotoAndStop(2);
    } else {
        DevicePrefrence::systemIdleMode(false);
        s.stream->pause();
        play_->gotoAndStop(1);
    }
}

void myVideoPlayer::toggleSound(std::optional<bool> mute) {
    auto& s = shared();
    if (!s.stream || !sound_) return;
    // As with play, the frame holds the state. Frame 1 means sound on, so a toggle sets the volume
    // to 0 and shows frame 2.
    const bool toMute = mute ? *mute : sound_->currentFrame() == 1;
    s.stream->setSoundTransform({toMute ? 0.0 : 1.0, 0});
    sound_->gotoAndStop(toMute ? 2 : 1);
}

void myVideoPlayer::frameStep() {
    auto& s = shared();
    if (!s.stream || !seek_ || !seekLine_) return;
    // Without a known length the knob has nowhere to go.
    if (!(s.vid_duration > 0)) return;
    const double lineX = seekLine_->x(), lineW = seekLine_->width();
    if (!(lineW > 0)) return;
    if (seeking) {
        const double mx = mouseX();
        // A knob already under the pointer has nothing new to ask for, so no seek is sent.
        if (seek_->x() == mx) return;
        seek_->setX(std::clamp(mx, lineX, lineX + lineW));
        // For a line at x 100, 200 wide, and a length of 50, a pointer at 150 gives 12.5 and seeks
        // to 12. At the right end 50 is capped to 49, which keeps the seek short of the end.
        double t = (seek_->x() - lineX) / lineW * s.vid_duration;
        if (t > s.vid_duration - 1) t = s.vid_duration - 1;
        // For a video shorter than one second the cap above is negative, so the time is raised to
        // 0.
        platform::runGuarded("myVideoPlayer seek", [&] { s.stream->seek(std::floor(std::max(0.0, t))); });
    } else {
        const double f = std::clamp(s.stream->time() / s.vid_duration, 0.0, 1.0);
        seek_->setX(lineX + lineW * f);
    }
}

void myVideoPlayer::unload() {
    auto& s = shared();
    if (s.stream) {
        DevicePrefrence::systemIdleMode(false);
        closeStream();
    }
    if (auto* st = stage()) {
        st->removeEventListener(stageUp_);
        st->removeEventListener(stageVideo_);
    }
    // The handles are emptied, so the destructor has no live ones left to pass to the stage.
    stageUp_ = stageVideo_ = {};
    removeEventListener(removed_);
    removeEventListener(frame_);
    removed_ = frame_ = {};
    listening_ = false;
}

// The casts give the list a single element type. back_ is not in it, so the video area stays
// visible.
void myVideoPlayer::hideBTNs() {
    for (auto* o : {seekLine_.get(), seek_.get(), static_cast<DisplayObject*>(play_.get()),
                    static_cast<DisplayObject*>(sound_.get())})
        if (o) o->setVisible(false);
}

void myVideoPlayer::showBTNs() {
    for (auto* o : {seekLine_.get(), seek_.get(), static_cast<DisplayObject*>(play_.get()),
                    static_cast<DisplayObject*>(sound_.get())})
        if (o) o->setVisible(true);
}

void myVideoPlayer::resetForTests() {
    closeStream();
    shared() = Shared{};
    // backGround is a static member outside the shared record and would otherwise keep the artwork
    // part alive.
    backGround.reset();
}

}  // namespace videoPlayer
