/*
 * Loads plug-in libraries from a folder, keeps their instances in a fixed pool of slots, and feeds
 * those instances events and audio. Loading, creating, removing and saving run under poolLock_.
 * Audio processing and quick parameter access skip that lock: they raise a slot's busy count and
 * then check its id again. Whoever retires or re-prepares a slot first clears the id, then waits
 * for the count to reach zero. Events travel through a ring in each slot, stamped with a time and
 * a note generation, and are handed to the plug-in piece by piece as a block is processed.
 * setBlockPosition has to run before a block is processed, because event times are measured
 * against it.
 */
#include "plugins/mvphost/InHousePluginHost.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/core/DebugOut.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <new>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace morvellan::plugins {

using namespace morvellan::mvp;

namespace {

constexpr std::uint32_t kAccentColour = 0xFF4A90D9u;

// Ids are never reused while the program runs, whichever host object asks.
std::atomic<PluginId> gNextId { InHousePluginHost::kFirstId };

void logLine(const std::string& message)
{
    const std::string line = "Morvellan MVP: " + message + "\n";
    engine::debugOut(line.c_str());
}

// Matches regardless of letter case, so "Synth.MVP" is accepted. The length test comes first so
// that the three letter reads stay inside the string, and the casts are needed because tolower is
// undefined for negative char values.
bool hasMvpExtension(const std::filesystem::path& path)
{
    const std::string ext = path.extension().string();
    if (ext.size() != 4 || ext[0] != '.')
        return false;
    return std::tolower(static_cast<unsigned char>(ext[1])) == 'm'
        && std::tolower(static_cast<unsigned char>(ext[2])) == 'v'
        && std::tolower(static_cast<unsigned char>(ext[3])) == 'p';
}

// The comparison stops at the size of the id array, so an id that fills the array with no
// terminator is still compared within bounds.
bool sameClassId(const MvpDescriptor& d, const char* classId)
{
    return std::strncmp(d.id, classId, sizeof d.id) == 0;
}

} // namespace

// Transport and edit records shared by every instance's host object.
struct InHousePluginHost::SharedHostState {
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> position { 0.0 };
    std::atomic<std::int32_t> playing { 0 };
    std::atomic<PluginId> editorInstance { 0 };
    std::atomic<PluginId> touchedInstance { 0 };
    std::atomic<std::int32_t> touchedParameter { 0 };
    std::atomic<bool> touched { false };
};

namespace {

// The IMorvellanHost an instance receives; it lives in the instance's slot for
// the whole process and knows which instance it serves.
struct MorvellanHostImpl final : IMorvellanHost {
    // Set for each slot by the InHousePluginHost constructor, before any plug-in can receive this
    // object, so the methods use it without a null test.
    InHousePluginHost::SharedHostState* shared = nullptr;
    std::atomic<PluginId> instance { 0 };

    std::int32_t abiVersion() override { return kAbiVersion; }

    void getTransport(MvpTransport* out) override
    {
        if (!out)
            return;
        out->sampleRate = shared->sampleRate.load(std::memory_order_relaxed);
        out->tempo = shared->tempo.load(std::memory_order_relaxed);
        out->position = shared->position.load(std::memory_order_relaxed);
        out->playing = shared->playing.load(std::memory_order_relaxed);
        out->reserved = 0;
    }

    void parameterTouched(std::int32_t id, float) override
    {
        // The instance id is still 0 while bootstrap and prepare run, because createInstance
        // stores it afterwards. A touch reported then is credited to the instance whose editor was
        // opened last.
        PluginId who = instance.load(std::memory_order_acquire);
        if (who == 0)
            who = shared->editorInstance.load(std::memory_order_acquire);
        shared->touchedParameter.store(id, std::memory_order_relaxed);
        shared->touchedInstance.store(who, std::memory_order_relaxed);
        // The flag is stored last with release order, so a reader that sees it through the acquire
        // load in lastTouchedParameter also sees the parameter and instance stored before it.
        shared->touched.store(true, std::memory_order_release);
        engine::noteParameterTouched(who);
    }

    void reserved() override {}

    std::uint32_t accentColour() override { return kAccentColour; }
};

// One queued message. data1 holds the note, the controller number or the low seven bits of a bend;
// data2 holds the velocity, the controller value, the high seven bits of a bend or the expression
// type. Only expression events use value, and a time of 0 means due at once.
struct Event {
    std::uint8_t kind; // 0 note-off, 1 note-on, 2 all notes off, 3 bend, 4 controller, 5 expression
    std::uint8_t data1;
    std::uint8_t data2;
    std::uint32_t generation;
    std::uint64_t time;
    float value;
};
// Events are copied in and out of the ring during audio processing, so a copy must not allocate or
// run a destructor.
static_assert(std::is_trivially_copyable_v<Event>);

} // namespace

// A slot is free when id is 0 and plugin is null. The plain, non-atomic members that describe the
// instance are written only while id is 0 and no BusyRef is held, which is what lets the audio
// side read them without a lock.
struct InHousePluginHost::Slot {
    std::atomic<PluginId> id { 0 };
    std::atomic<bool> bypassed { false };
    // Counts the BusyRef objects now holding this slot. The plug-in may be destroyed or prepared
    // again only after id is cleared and this has dropped to 0.
    std::atomic<std::int32_t> busy { 0 };
    IMorvellanPlugin* plugin = nullptr;
    const MvpModule* module = nullptr;
    // Null when the module lacks the optional export or returns nothing for this plug-in;
    // expression events are then consumed without effect.
    IMvpNoteExpression* noteExpression = nullptr;
    std::int32_t channel = -1;
    bool instrument = false;
    std::string classId, displayName, modulePath;
    Event ring[kRingSize] {};
    // Both indices count upwards without being reduced to the ring size; the remainder is taken at
    // each access. Their unsigned difference is the number of waiting events, even after the
    // counters wrap. Positions stay continuous across that wrap only if kRingSize is a power of
    // two.
    std::atomic<std::uint32_t> readIndex { 0 };
    std::atomic<std::uint32_t> writeIndex { 0 };
    // Only compared for equality with the stamp in a note-on, so it does not need resetting when
    // the slot gets a new instance.
    std::atomic<std::int32_t> noteGeneration { 0 };
    // Plug-ins are given the address of this member, so slots must stay where they are in memory
    // for as long as an instance exists.
    MorvellanHostImpl host;
};

// Marks a slot busy for the duration of an audio-side call.
class InHousePluginHost::BusyRef {
public:
    // The reference is empty when the id is unknown or its slot is being changed. Callers test it
    // before using the arrow operator, which would otherwise go through a null pointer.
    BusyRef(InHousePluginHost& host, PluginId id)
        : slot_(host.acquire(id))
    {
    }
    ~BusyRef()
    {
        if (slot_)
            slot_->busy.fetch_sub(1);
    }
    Slot* operator->() const { return slot_; }
    explicit operator bool() const { return slot_ != nullptr; }
    Slot& operator*() const { return *slot_; }

private:
    Slot* slot_;
};

InHousePluginHost& InHousePluginHost::instance()
{
    static InHousePluginHost host(defaultPluginsFolder());
    return host;
}

std::string InHousePluginHost::defaultPluginsFolder()
{
    char buffer[520];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts long paths silently, so the string is built from the
    // returned length and a result that nearly fills the buffer is refused. The empty string
    // returned then makes scanFolderLocked find nothing.
    if (n <= 0 || n > 518)
        return {};
    const std::filesystem::path exe(std::string(buffer, std::size_t(n)));
    return (exe.parent_path() / "Morvellan Plugins").string();
}

InHousePluginHost::InHousePluginHost(std::string folder)
    : folder_(std::move(folder))
    , slots_(new Slot[kPoolSize])
    , shared_(new SharedHostState)
{
    for (int i = 0; i < kPoolSize; ++i)
        slots_[i].host.shared = shared_.get();
}

InHousePluginHost::~InHousePluginHost()
{
    unloadAll();
}

// ---- libraries ----------------------------------------------------------

void InHousePluginHost::scanFolder()
{
    std::lock_guard lock(poolLock_);
    scanFolderLocked();
}

void InHousePluginHost::scanFolderLocked()
{
    // Set even when the folder is missing or empty, so listDescriptors does not search the disk
    // again on every call.
    scanned_ = true;
    if (folder_.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::path(folder_), ec))
        return;
    fs::recursive_directory_iterator it(fs::path(folder_), fs::directory_options::skip_permission_denied, ec);
    std::vector<std::string> found;
    // Errors go to ec instead of being thrown. A failed step ends the walk, but the paths gathered
    // so far are still opened. A file whose type cannot be read only sets typeEc and is passed
    // over.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && hasMvpExtension(it->path()))
            found.push_back(it->path().string());
    }
    // Libraries are opened after the walk has finished, so their start-up code does not run in the
    // middle of it. Paths already loaded return at once, while those that failed before are tried
    // again.
    for (const std::string& path : found)
        openModuleLocked(QString::fromStdString(path));
}

void InHousePluginHost::openModule(const QString& path)
{
    std::lock_guard lock(poolLock_);
    openModuleLocked(path);
}

// Keeps one entry for each path with the latest reason, since repeated scans try a failing file
// again and would otherwise fill the report with duplicates.
void InHousePluginHost::recordFailure(const std::string& path, const std::string& reason)
{
    for (auto& failure : failures_) {
        if (failure.first == path) {
            failure.second = reason;
            return;
        }
    }
    failures_.emplace_back(path, reason);
}

// Expects poolLock_ to be held. A library is added to modules_ only after its required exports and
// its ABI version have been checked; each rejection after a successful open closes the handle
// again.
void InHousePluginHost::openModuleLocked(const QString& qpath)
{
    const std::string path = qpath.toUtf8().toStdString();
    for (const auto& m : modules_)
        if (m->path == path)
            return;

    // Clears any older loader message, so that the text read after a failure belongs to this
    // dlopen call.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call during audio
    // processing. RTLD_LOCAL keeps one module's symbols from being used to resolve those of
    // libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // There is no error number on this platform; the loader's text stands in for it.
        const char* why = dlerror();
        const std::string error = std::string("error ") + (why ? why : std::to_string(errno).c_str());
        logLine("module open failed: " + path + ": " + error);
        recordFailure(path, "could not be loaded (" + error + ")");
        return;
    }
    auto abiVersion = reinterpret_cast<MvpAbiVersionFn>(::dlsym(handle, kExportAbiVersion));
    auto query = reinterpret_cast<MvpQueryDescriptorsFn>(::dlsym(handle, kExportQueryDescriptors));
    auto bootstrap = reinterpret_cast<MvpBootstrapFn>(::dlsym(handle, kExportBootstrap));
    if (!abiVersion || !query || !bootstrap) {
        logLine("not a Morvellan stock module (missing exports): " + path);
        recordFailure(path, "is not a Morvellan plug-in module");
        ::dlclose(handle);
        return;
    }
    // The version is checked before query runs, because query writes MvpDescriptor records whose
    // layout both sides must agree on.
    if (abiVersion() != kAbiVersion) {
        logLine("ABI mismatch, skipping: " + path);
        recordFailure(path, "was built for a different version of Morvellan (rebuild it)");
        ::dlclose(handle);
        return;
    }

    auto module = std::make_unique<MvpModule>();
    module->handle = handle;
    module->path = path;
    module->bootstrap = bootstrap;
    module->noteExpressionFor = reinterpret_cast<MvpNoteExpressionForFn>(::dlsym(handle, kExportNoteExpressionFor));
    std::vector<MvpDescriptor> room(kMaxDescriptors);
    std::memset(room.data(), 0, room.size() * sizeof(MvpDescriptor));
    // The count comes from the module, so it is limited to the room provided: -1 becomes 0, and
    // anything above kMaxDescriptors becomes kMaxDescriptors. A module with no descriptors is
    // still kept, so later scans do not open it again.
    const std::int32_t n = std::clamp(query(room.data(), kMaxDescriptors), 0, kMaxDescriptors);
    room.resize(std::size_t(n));
    module->descriptors = std::move(room);

    logLine("loaded " + path + " (" + std::to_string(n) + " plugin(s))");
    // A file that failed earlier and loads now leaves the failure report.
    failures_.erase(std::remove_if(failures_.begin(), failures_.end(),
                                   [&](const auto& f) { return f.first == path; }),
                    failures_.end());
    // The vector holds pointers, so the module pointers stored in slots stay valid when it grows.
    modules_.push_back(std::move(module));
}

// The pointer returned is valid until unloadAll clears the module list; the lock covers only the
// search.
const MvpModule* InHousePluginHost::findModule(const char* classId) const
{
    std::lock_guard lock(poolLock_);
    return findModuleLocked(classId);
}

const MvpModule* InHousePluginHost::findModuleLocked(const char* classId) const
{
    if (!classId)
        return nullptr;
    for (const auto& m : modules_)
        for (const MvpDescriptor& d : m->descriptors)
            if (sameClassId(d, classId))
                return m.get();
    return nullptr;
}

// Tries the loaded modules first and touches the disk only on a miss. A request for an unknown id
// therefore costs a folder scan each time, and two scans if none had been made before. Expects
// poolLock_ to be held.
const MvpModule* InHousePluginHost::moduleForNewInstance(const char* classId)
{
    if (const MvpModule* m = findModuleLocked(classId))
        return m;
    if (!scanned_) {
        scanFolderLocked();
        if (const MvpModule* m = findModuleLocked(classId))
            return m;
    }
    if (!classId)
        return nullptr;
    // A library copied in while the program runs is found at the next request.
    scanFolderLocked();
    return findModuleLocked(classId);
}

std::vector<InHouseDescriptorRow> InHousePluginHost::listDescriptors()
{
    std::lock_guard lock(poolLock_);
    if (!scanned_)
        scanFolderLocked();
    std::vector<InHouseDescriptorRow> rows;
    for (const auto& m : modules_) {
        for (const MvpDescriptor& d : m->descriptors) {
            // When two modules offer the same id, the first one loaded is listed. findModuleLocked
            // searches in the same order, so the path in the row is that of the module
            // createInstance would use.
            const bool taken = std::any_of(rows.begin(), rows.end(), [&](const InHouseDescriptorRow& r) {
                return std::strncmp(r.descriptor.id, d.id, sizeof d.id) == 0;
            });
            if (!taken)
                rows.push_back({ d, m->path });
        }
    }
    return rows;
}

std::string InHousePluginHost::loadReport() const
{
    std::lock_guard lock(poolLock_);
    std::string report = "folder: " + folder_ + "\n";
    for (const auto& [path, reason] : failures_)
        report += path + ": " + reason + "\n";
    return report;
}

void InHousePluginHost::unloadAll()
{
    std::lock_guard lock(poolLock_);
    // Instances go before their libraries, since destroy runs code inside the library.
    // removeAllInstances takes poolLock_ again on this thread, so that lock has to be recursive.
    removeAllInstances();
    for (auto& m : modules_)
        if (m->handle)
            ::dlclose(m->handle);
    // scanned_ stays set, so listDescriptors returns nothing until scanFolder, openModule or a
    // createInstance request loads modules again.
    modules_.clear();
}

// ---- instances ------------------------------------------------------------

InHousePluginHost::Slot* InHousePluginHost::findLocked(PluginId id)
{
    if (id < kFirstId)
        return nullptr;
    const int hw = highWater_.load(std::memory_order_acquire);
    for (int i = 0; i < hw; ++i)
        if (slots_[i].id.load() == id && slots_[i].plugin)
            return &slots_[i];
    return nullptr;
}

// Finds a slot without poolLock_ and returns it with busy raised; BusyRef lowers it again.
InHousePluginHost::Slot* InHousePluginHost::acquire(PluginId id)
{
    if (id < kFirstId)
        return nullptr;
    const int hw = highWater_.load(std::memory_order_acquire);
    for (int i = 0; i < hw; ++i) {
        Slot& s = slots_[i];
        if (s.id.load() != id)
            continue;
        // The count is raised first and the id read again after it, while releaseSlot clears the
        // id first and reads the count after it. With the default sequentially consistent order,
        // at least one side sees the other: either this call backs out or the release waits for
        // it. Weaker ordering or swapped steps would let a plug-in be destroyed while in use.
        s.busy.fetch_add(1);
        if (s.id.load() == id)
            return &s;
        s.busy.fetch_sub(1);
        return nullptr;
    }
    return nullptr;
}

// Returns the new id, or -1 when the class is unknown, the pool is full or the module gives no
// plug-in. In the last case id and plugin are still empty, so the slot can be used by the next
// request.
PluginId InHousePluginHost::createInstance(const char* classId, std::int32_t channel)
{
    std::lock_guard lock(poolLock_);
    const MvpModule* module = moduleForNewInstance(classId);
    if (!module) {
        logLine(std::string("create: unknown uid ") + (classId ? classId : "(null)"));
        return -1;
    }
    int index = -1;
    for (int i = 0; i < kPoolSize; ++i) {
        if (slots_[i].id.load() == 0 && !slots_[i].plugin) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        logLine("create: instance pool exhausted");
        return -1;
    }
    // One past the highest slot index ever used, and not lowered on removal, so loops over the
    // slots can stop early. It is raised before the id is published, so that a search for the new
    // id reaches its slot.
    if (index + 1 > highWater_.load())
        highWater_.store(index + 1, std::memory_order_release);
    Slot& slot = slots_[index];
    slot.host.instance.store(0);

    IMorvellanPlugin* plugin = module->bootstrap(&slot.host, classId, kBootstrapTag);
    if (!plugin) {
        logLine(std::string("bootstrap returned null for ") + classId);
        return -1;
    }
    plugin->prepare(shared_->sampleRate.load(), kMaxBlock);
    MvpDescriptor descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    plugin->getDescriptor(&descriptor);
    // Forces a terminator, because the name is copied into a std::string below and the plug-in may
    // have filled the whole array.
    descriptor.name[sizeof descriptor.name - 1] = 0;

    const PluginId id = gNextId.fetch_add(1);
    slot.channel = channel;
    slot.instrument = descriptor.kind == 1;
    slot.plugin = plugin;
    slot.module = module;
    slot.noteExpression = module->noteExpressionFor ? module->noteExpressionFor(plugin) : nullptr;
    slot.classId = classId;
    slot.displayName = descriptor.name;
    slot.modulePath = module->path;
    slot.bypassed.store(false);
    slot.host.instance.store(id);
    slot.id.store(id); // visible to the audio side from here
    logLine("created id " + std::to_string(id) + " (" + slot.displayName + ") on channel " + std::to_string(channel));
    return id;
}

void InHousePluginHost::releaseSlot(Slot& slot)
{
    // New BusyRefs fail from here on, and the loop waits for those already held to end. A thread
    // that itself holds a BusyRef on this slot would wait forever.
    slot.id.store(0);
    while (slot.busy.load() != 0)
        std::this_thread::yield();
    if (slot.plugin)
        slot.plugin->destroy();
    slot.plugin = nullptr;
    slot.module = nullptr;
    slot.noteExpression = nullptr;
    slot.channel = -1;
    slot.bypassed.store(false);
    slot.classId.clear();
    slot.displayName.clear();
    slot.modulePath.clear();
    slot.host.instance.store(0);
    // Events left for the removed instance must not play into the next one.
    std::lock_guard queue(queueLock_);
    // With id cleared and no BusyRef left, neither queueEvent nor the audio side can reach the
    // ring, so moving the read index up to the write index empties it.
    slot.readIndex.store(slot.writeIndex.load());
}

void InHousePluginHost::removeInstance(PluginId id)
{
    std::lock_guard lock(poolLock_);
    if (Slot* slot = findLocked(id))
        releaseSlot(*slot);
}

void InHousePluginHost::removeAllInstances()
{
    std::lock_guard lock(poolLock_);
    const int hw = highWater_.load();
    for (int i = 0; i < hw; ++i)
        if (slots_[i].plugin)
            releaseSlot(slots_[i]);
}

QWidget* InHousePluginHost::createEditor(PluginId id, QWidget* parent)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    if (!slot)
        return nullptr;
    shared_->editorInstance.store(id);
    // Clears the touch record before the editor is built, so lastTouchedParameter reports only
    // touches made since this editor was requested.
    shared_->touched.store(false);
    return slot->plugin->createEditor(parent);
}

void InHousePluginHost::editorClosed(PluginId id)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    PluginId expected = id;
    // Clears the record only if it still names this instance. If B's editor was opened after A's,
    // closing A's leaves B recorded. This happens even when the instance has already been removed.
    shared_->editorInstance.compare_exchange_strong(expected, 0);
    if (slot)
        slot->plugin->editorClosed();
}

// Takes no lock and does not clear the record, so repeated calls give the same answer until
// another touch or a new editor. The output is left alone when the result is false.
bool InHousePluginHost::lastTouchedParameter(PluginId id, std::int32_t& parameter) const
{
    if (!shared_->touched.load(std::memory_order_acquire) || shared_->touchedInstance.load() != id)
        return false;
    parameter = shared_->touchedParameter.load();
    return true;
}

bool InHousePluginHost::getState(PluginId id, std::vector<std::uint8_t>& buffer)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    if (!slot)
        return false;
    // The first call passes no buffer and asks only for the size; the second fills it. A size of
    // zero or less gives an empty buffer and still counts as success.
    const std::int32_t size = slot->plugin->getState(nullptr, 0);
    try {
        buffer.assign(std::size_t(std::max(size, 0)), 0);
    } catch (const std::bad_alloc&) {
        // A size no buffer can hold is a failed read, not an exception for the caller.
        buffer.clear();
        return false;
    }
    if (size > 0) {
        const std::int32_t n = slot->plugin->getState(buffer.data(), size);
        // A plug-in that reports more than it was given room for is cut to that room.
        buffer.resize(std::size_t(std::clamp(n, 0, size)));
    }
    return true;
}

bool InHousePluginHost::setState(PluginId id, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    if (!slot)
        return false;
    // An empty vector reaches the plug-in as size 0 with a pointer that may be null.
    return slot->plugin->setState(bytes.data(), std::int32_t(bytes.size()));
}

std::int32_t InHousePluginHost::parameterCount(PluginId id)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    if (!slot)
        return 0;
    MvpDescriptor d;
    std::memset(&d, 0, sizeof d);
    slot->plugin->getDescriptor(&d);
    return d.paramCount;
}

bool InHousePluginHost::parameterInfo(PluginId id, std::int32_t index, ParameterInfo& out)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    if (!slot)
        return false;
    // Cleared first, so fields the plug-in leaves unset read as zero, and the two strings are
    // terminated even when the plug-in reports failure. For an unknown instance the output is not
    // touched.
    std::memset(&out, 0, sizeof out);
    const bool ok = slot->plugin->getParameterInfo(index, &out);
    out.name[sizeof out.name - 1] = 0;
    out.unit[sizeof out.unit - 1] = 0;
    return ok;
}

// Uses a BusyRef instead of poolLock_, so it does not wait behind a library load or an instance
// being created. An unknown id gives 0, which looks the same as a parameter whose value is 0;
// exists can tell them apart.
float InHousePluginHost::getParameter(PluginId id, std::int32_t parameter)
{
    BusyRef slot(*this, id);
    if (!slot || !slot->plugin)
        return 0.f;
    return slot->plugin->getParameter(parameter);
}

void InHousePluginHost::setParameter(PluginId id, std::int32_t parameter, float value)
{
    BusyRef slot(*this, id);
    if (slot && slot->plugin)
        slot->plugin->setParameter(parameter, value);
}

void InHousePluginHost::setBypassed(PluginId id, bool bypassed)
{
    BusyRef slot(*this, id);
    if (slot)
        slot->bypassed.store(bypassed);
}

std::int32_t InHousePluginHost::latency(PluginId id)
{
    BusyRef slot(*this, id);
    if (!slot || !slot->plugin || slot->bypassed.load())
        return 0;
    return std::max(slot->plugin->latency(), 0);
}

// Adds up the slots one by one without a lock. Bypassed instances count as 0, and one removed
// during the loop adds nothing, because latency looks its id up again.
std::int32_t InHousePluginHost::totalLatency()
{
    std::int32_t total = 0;
    const int hw = highWater_.load(std::memory_order_acquire);
    for (int i = 0; i < hw; ++i) {
        const PluginId id = slots_[i].id.load();
        if (id != 0)
            total += latency(id);
    }
    return total;
}

std::int32_t InHousePluginHost::sidechainChannel(PluginId id)
{
    BusyRef slot(*this, id);
    if (!slot || !slot->plugin || slot->bypassed.load())
        return -1;
    return slot->plugin->sidechainChannel();
}

bool InHousePluginHost::hasNoteExpression(PluginId id)
{
    BusyRef slot(*this, id);
    return slot && slot->noteExpression;
}

bool InHousePluginHost::exists(PluginId id)
{
    std::lock_guard lock(poolLock_);
    return findLocked(id) != nullptr;
}

std::string InHousePluginHost::modulePath(PluginId id)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    return slot ? slot->modulePath : std::string();
}

std::string InHousePluginHost::classId(PluginId id)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    return slot ? slot->classId : std::string();
}

std::vector<std::pair<PluginId, std::string>> InHousePluginHost::instanceList()
{
    std::lock_guard lock(poolLock_);
    std::vector<std::pair<PluginId, std::string>> list;
    const int hw = highWater_.load();
    for (int i = 0; i < hw; ++i)
        if (slots_[i].id.load() != 0 && slots_[i].plugin)
            list.emplace_back(slots_[i].id.load(), slots_[i].displayName);
    return list;
}

// Packs the named keys together and returns how many were written. If only keys 36 and 38 have
// names, ids becomes 36, 38 and the result is 2. Each output array may be null. A nameLength below
// 2 is refused, as it leaves no room for a character and its terminator.
std::int32_t InHousePluginHost::keyNames(PluginId id, std::int32_t* ids, char* names, std::int32_t nameLength,
                                         std::uint32_t* colours, std::int32_t capacity)
{
    std::lock_guard lock(poolLock_);
    Slot* slot = findLocked(id);
    if (!slot || nameLength < 2 || capacity < 1)
        return 0;
    std::int32_t count = 0;
    for (std::int32_t key = 0; key < 128 && count < capacity; ++key) {
        MvpKeyName record;
        std::memset(&record, 0, sizeof record);
        if (!slot->plugin->keyName(key, &record))
            continue;
        record.name[sizeof record.name - 1] = 0;
        if (record.name[0] == 0)
            continue;
        if (ids)
            ids[count] = key;
        if (names) {
            // Each name starts nameLength bytes after the one before: with a nameLength of 16, the
            // third name begins at byte 32.
            char* dest = names + std::size_t(count) * std::size_t(nameLength);
            const std::size_t len = std::min(std::strlen(record.name), std::size_t(nameLength - 1));
            std::memcpy(dest, record.name, len);
            dest[len] = 0;
        }
        if (colours)
            colours[count] = (record.flags & 1u) ? (0xFF000000u | (record.colour & 0xFFFFFFu)) : 0u;
        ++count;
    }
    return count;
}

void InHousePluginHost::setSampleRate(double rate)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative rates.
    if (!(rate > 0.0))
        return;
    std::lock_guard lock(poolLock_);
    shared_->sampleRate.store(rate);
    const int hw = highWater_.load();
    for (int i = 0; i < hw; ++i) {
        Slot& slot = slots_[i];
        const PluginId id = slot.id.load();
        if (id == 0 || !slot.plugin)
            continue;
        // Hides the slot just as releaseSlot does, so prepare never runs beside a process call.
        // Until the id is put back, audio calls skip this instance and queueEvent returns false
        // for it.
        slot.id.store(0);
        while (slot.busy.load() != 0)
            std::this_thread::yield();
        slot.plugin->prepare(rate, kMaxBlock);
        slot.id.store(id);
    }
}

// Cancels note-ons that are queued but not yet delivered, without touching the ring, which the
// audio side may be reading. A note-on stamped 3 is discarded by deliverEvents once the counter is
// 4; other kinds of event are still delivered.
void InHousePluginHost::bumpNoteGeneration()
{
    const int hw = highWater_.load(std::memory_order_acquire);
    for (int i = 0; i < hw; ++i)
        if (slots_[i].id.load() != 0)
            slots_[i].noteGeneration.fetch_add(1);
}

// ---- events ---------------------------------------------------------------

bool InHousePluginHost::queueEvent(PluginId id, std::uint8_t kind, std::int32_t data1, std::int32_t data2,
                                   std::uint64_t time, float value)
{
    // Makes callers on different threads take turns, so the ring has one writer at a time and the
    // write index can be read with relaxed order.
    std::lock_guard queue(queueLock_);
    BusyRef slot(*this, id);
    if (!slot)
        return false;
    const std::uint32_t w = slot->writeIndex.load(std::memory_order_relaxed);
    const std::uint32_t r = slot->readIndex.load(std::memory_order_acquire);
    // A full ring refuses the new event and keeps the waiting ones; the caller learns this from
    // the false result.
    if (w - r >= std::uint32_t(kRingSize))
        return false;
    Event& e = slot->ring[w % kRingSize];
    e.kind = kind;
    e.data1 = std::uint8_t(std::clamp(data1, 0, 127));
    e.data2 = std::uint8_t(std::clamp(data2, 0, 127));
    e.generation = std::uint32_t(slot->noteGeneration.load());
    e.time = time;
    e.value = value;
    // Published only after the event is completely written, so the acquire load in deliverEvents
    // cannot expose a half-filled entry.
    slot->writeIndex.store(w + 1, std::memory_order_release);
    return true;
}

bool InHousePluginHost::queueNoteOn(PluginId id, std::int32_t note, std::int32_t velocity, std::uint64_t time)
{
    return queueEvent(id, 1, note, velocity, time, 0.f);
}

bool InHousePluginHost::queueNoteOff(PluginId id, std::int32_t note, std::uint64_t time)
{
    return queueEvent(id, 0, note, 0, time, 0.f);
}

bool InHousePluginHost::queueAllNotesOff(PluginId id)
{
    return queueEvent(id, 2, 0, 0, 0, 0.f);
}

bool InHousePluginHost::queuePitchBend(PluginId id, std::int32_t bend, std::uint64_t time)
{
    bend = std::clamp(bend, 0, 16383);
    // Splits the 14-bit value into two 7-bit halves that fit the clamped data bytes: 8192 becomes
    // 0 and 64, and deliverEvents joins them again.
    return queueEvent(id, 3, bend & 0x7F, bend >> 7, time, 0.f);
}

bool InHousePluginHost::queueControlChange(PluginId id, std::int32_t controller, std::int32_t value,
                                           std::uint64_t time)
{
    return queueEvent(id, 4, controller, value, time, 0.f);
}

bool InHousePluginHost::queueNoteExpression(PluginId id, std::int32_t note, std::int32_t type, float value,
                                            std::uint64_t time)
{
    if (type < 0 || type > 2)
        return false;
    return queueEvent(id, 5, note, type, time, value);
}

// ---- audio side -----------------------------------------------------------

void InHousePluginHost::setBlockPosition(std::uint64_t blockStart, std::uint32_t frames)
{
    blockStart_.store(blockStart, std::memory_order_relaxed);
    blockFrames_.store(frames, std::memory_order_relaxed);
}

void InHousePluginHost::setTransport(double sampleRate, double tempo, double position, bool playing)
{
    // Only the stored rate changes here; plug-ins are prepared again by setSampleRate, not by this
    // call.
    if (sampleRate > 0.0)
        shared_->sampleRate.store(sampleRate, std::memory_order_relaxed);
    shared_->tempo.store(tempo, std::memory_order_relaxed);
    shared_->position.store(position, std::memory_order_relaxed);
    shared_->playing.store(playing ? 1 : 0, std::memory_order_relaxed);
}

MvpTransport InHousePluginHost::transport() const
{
    MvpTransport t;
    t.sampleRate = shared_->sampleRate.load();
    t.tempo = shared_->tempo.load();
    t.position = shared_->position.load();
    t.playing = shared_->playing.load();
    t.reserved = 0;
    return t;
}

// Delivers the events due in [start, start + frames); later ones stay queued in
// their order at the end of the consumed range, which the writers never touch.
void InHousePluginHost::deliverEvents(Slot& slot, std::uint64_t start, std::int32_t frames)
{
    const std::uint64_t end = start + std::uint64_t(std::max(frames, 0));
    const std::uint32_t r = slot.readIndex.load(std::memory_order_relaxed);
    const std::uint32_t w = slot.writeIndex.load(std::memory_order_acquire);
    const std::uint32_t generation = std::uint32_t(slot.noteGeneration.load());
    // The ring never holds more than kRingSize events, so this stack array is large enough and
    // nothing is allocated while audio is running.
    Event kept[kRingSize];
    std::uint32_t keptCount = 0;
    std::int32_t lastOffset = 0;
    for (std::uint32_t i = r; i != w; ++i) {
        const Event e = slot.ring[i % kRingSize];
        // Tested before the time, so a cancelled note-on is removed at once even when it lies in a
        // later block.
        if (e.kind == 1 && e.generation != generation)
            continue;
        if (e.time != 0 && e.time >= end) {
            kept[keptCount++] = e;
            continue;
        }
        // With start 1000 and 256 frames, an event at 1100 gets offset 100, a late one at 900 gets
        // 0, and one at 1256 is kept for the next piece.
        std::int64_t offset = e.time > start ? std::int64_t(e.time - start) : 0;
        offset = std::min<std::int64_t>(offset, frames - 1);
        // Offsets never go backwards, so events reach the plug-in in queue order. A note-off with
        // time 0 queued behind a note-on at offset 100 is also sent at 100 and cannot overtake it.
        offset = std::max<std::int64_t>(offset, lastOffset);
        const std::int32_t at = std::int32_t(offset);
        lastOffset = at;
        IMorvellanPlugin* p = slot.plugin;
        switch (e.kind) {
        case 0: p->noteOff(e.data1, at); break;
        // Velocity 127 becomes 1.0 and 64 about 0.504. A velocity of 0 is still sent as a note-on.
        case 1: p->noteOn(e.data1, float(e.data2 / 127.0), at); break;
        case 2: p->allNotesOff(); break;
        // Centre 8192 gives 0.0, the lowest value 0 gives -2.0 and the highest, 16383, about
        // 1.9998.
        case 3: p->pitchBend(float(((e.data2 * 128 + e.data1) - 8192) / 4096.0), at); break;
        case 4: p->controlChange(e.data1, e.data2, at); break;
        case 5:
            if (slot.noteExpression)
                slot.noteExpression->noteExpression(e.data1, e.data2, e.value, at);
            break;
        default: break;
        }
    }
    // If r is 10, w is 16 and two events are kept, they move to positions 14 and 15 and reading
    // resumes at 14. The kept events are already copied out, so overwriting these entries loses
    // nothing.
    const std::uint32_t newRead = w - keptCount;
    for (std::uint32_t k = 0; k < keptCount; ++k)
        slot.ring[(newRead + k) % kRingSize] = kept[k];
    slot.readIndex.store(newRead, std::memory_order_release);
}

// Discards what the current block would have delivered, note-offs included, for an instance that
// is not being processed. Like deliverEvents it rewrites the ring and the read index without a
// lock, so the two must not run at the same time for one slot.
void InHousePluginHost::dropDueEvents(PluginId id)
{
    BusyRef slot(*this, id);
    if (!slot)
        return;
    const std::uint64_t end = blockStart_.load(std::memory_order_relaxed) + blockFrames_.load(std::memory_order_relaxed);
    const std::uint32_t r = slot->readIndex.load(std::memory_order_relaxed);
    const std::uint32_t w = slot->writeIndex.load(std::memory_order_acquire);
    Event kept[kRingSize];
    std::uint32_t keptCount = 0;
    for (std::uint32_t i = r; i != w; ++i) {
        const Event e = slot->ring[i % kRingSize];
        if (e.time != 0 && e.time >= end)
            kept[keptCount++] = e;
    }
    const std::uint32_t newRead = w - keptCount;
    for (std::uint32_t k = 0; k < keptCount; ++k)
        slot->ring[(newRead + k) % kRingSize] = kept[k];
    slot->readIndex.store(newRead, std::memory_order_release);
}

// Plug-ins are promised at most kMaxBlock frames per call: longer blocks are run
// in pieces, each with the events due inside it.
void InHousePluginHost::runChunked(Slot& slot, float** in, float** out, float** sidechain, std::int32_t frames,
                                   bool sidechainCall)
{
    const std::uint64_t start = blockStart_.load(std::memory_order_relaxed);
    for (std::int32_t done = 0; done < frames; done += kMaxBlock) {
        const std::int32_t n = std::min(kMaxBlock, frames - done);
        // Events go in before each piece, with offsets counted from the start of that piece. Were
        // kMaxBlock 512, a block of 1200 frames would run as 512, 512 and 176.
        deliverEvents(slot, start + std::uint64_t(done), n);
        // Only the left channel is required; a missing right channel is passed on as null, not as
        // a null pointer moved by an offset.
        float* inPart[2] = { in[0] + done, in[1] ? in[1] + done : nullptr };
        float* outPart[2] = { out[0] + done, out[1] ? out[1] + done : nullptr };
        if (sidechainCall) {
            float* scPart[2] = { nullptr, nullptr };
            float** sc = nullptr;
            if (sidechain && sidechain[0]) {
                scPart[0] = sidechain[0] + done;
                scPart[1] = sidechain[1] ? sidechain[1] + done : nullptr;
                sc = scPart;
            }
            slot.plugin->processSidechain(inPart, outPart, sc, n);
        } else {
            slot.plugin->process(inPart, outPart, n);
        }
    }
}

// False means the plug-in did not run and the output was not written by this call, so the caller
// must supply the sound itself. A bypassed instance also keeps its queued events, which
// dropDueEvents can clear.
bool InHousePluginHost::processInChain(PluginId id, float** in, float** out, float** sidechain,
                                       std::int32_t frames, bool reset)
{
    if (id < kFirstId || !in || !out || !in[0] || !out[0] || frames <= 0)
        return false;
    BusyRef slot(*this, id);
    if (!slot || !slot->plugin || slot->bypassed.load())
        return false;
    // Comes before event delivery, so notes that start in this block are not silenced by the
    // reset.
    if (reset)
        slot->plugin->allNotesOff();
    runChunked(*slot, in, out, sidechain, frames, true);
    return true;
}

void InHousePluginHost::processInstruments(float** bus, float** scratch, std::int32_t frames,
                                           const PluginId* excluded, std::int32_t excludedCount)
{
    if (!bus || !bus[0] || !bus[1] || !scratch || !scratch[0] || !scratch[1] || frames <= 0)
        return;
    const int hw = highWater_.load(std::memory_order_acquire);
    for (int i = 0; i < hw; ++i) {
        const PluginId id = slots_[i].id.load();
        if (id == 0)
            continue;
        if (excluded && std::find(excluded, excluded + std::max(excludedCount, 0), id) != excluded + std::max(excludedCount, 0))
            continue;
        // The id is looked up again because the instance may have been removed since it was read
        // from the slot.
        BusyRef slot(*this, id);
        if (!slot || !slot->plugin || !slot->instrument || slot->bypassed.load())
            continue;
        // The same scratch buffers serve as input and output for each instrument in turn. Clearing
        // them stops the previous instrument's sound from being heard twice.
        std::fill(scratch[0], scratch[0] + frames, 0.f);
        std::fill(scratch[1], scratch[1] + frames, 0.f);
        runChunked(*slot, scratch, scratch, nullptr, frames, false);
        float ls, rs, le, re;
        if (engine::pluginOutputGains(id, frames, ls, rs, le, re)) {
            // The gain moves in a straight line across the block. From 0 to 1 over 4 frames it is
            // 0, 0.25, 0.5 and 0.75; the end value falls one frame past the block.
            const float dl = (le - ls) / float(frames);
            const float dr = (re - rs) / float(frames);
            for (std::int32_t n = 0; n < frames; ++n) {
                bus[0][n] += scratch[0][n] * (ls + dl * float(n));
                bus[1][n] += scratch[1][n] * (rs + dr * float(n));
            }
        } else {
            for (std::int32_t n = 0; n < frames; ++n) {
                bus[0][n] += scratch[0][n];
                bus[1][n] += scratch[1][n];
            }
        }
    }
}

} // namespace morvellan::plugins
