/*
 * Saves and loads values by key through a run-time cache backed by two persistent objects. save
 * puts a copy in the cache and an entry in one of the objects, chosen by the kind and length of
 * the value; load asks the cache, then the main object, then the one for long texts. All calls
 * share one State, and open must run before either object is touched. Disk writes wait for the
 * application's deactivation and happen only if flushNeeded is set.
 */
#include "app/dataManager/GlobalStorage.h"

#include "app/DevicePrefrence.h"
#include "app/com/dravixapp/Encrypt.h"
#include "platform/codec/Json.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/Application.h"

namespace dataManager {

using com::dravixapp::Encrypt;
using platform::PersistentObject;
using platform::String;
using platform::Value;

namespace {

struct State {
    std::shared_ptr<PersistentObject> storage;
    std::shared_ptr<PersistentObject> bigDataStorage;
    // Kept after the first request, since both the keys and the short texts are scrambled with it.
    std::optional<String> myId;
    std::map<String, Value> cash;
    bool flushNeeded = false;
    platform::ListenerHandle deactivation;
};

// Built on the first call, so the store does not depend on the order in which static objects are
// initialised.
State& state() {
    static State s;
    return s;
}

const String& deviceId() {
    auto& s = state();
    if (!s.myId) s.myId = DevicePrefrence::DeviceUniqueId();
    return *s.myId;
}

// The limit itself still counts as short: a text of 200 units goes to the main object, one of 201
// to the big one.
bool isLongText(const Value& v) {
    return v.isString() && v.asString().size() > GlobalStorage::maxLengthForEncryptableStrings;
}

// Entries are taken out rather than set to null, so a stale twin never lingers on disk.
bool dropEntry(PersistentObject& o, const String& key) {
    Value found = o.data.get(key);
    // An entry that Clear has set to null is removed too, but is not reported as live.
    bool live = !found.isNullish();
    o.data.remove(key);
    return live;
}

}  // namespace

void GlobalStorage::open() {
    auto& s = state();
    // Returning here once both objects are open also keeps the deactivation listener from being
    // added twice.
    if (s.storage && s.bigDataStorage) return;
    s.storage = PersistentObject::getLocal(u"MyGlobalStorage2", String(u"/"));
    s.bigDataStorage = PersistentObject::getLocal(u"MyGlobalStoragebigData", String(u"/"));
    s.deactivation = platform::Application::instance().addEventListener(
        platform::Event::DEACTIVATE, [](platform::Event&) { writeToDisk(); });
}

void GlobalStorage::writeToDisk() {
    auto& s = state();
    if (!s.flushNeeded || !s.storage || !s.bigDataStorage) return;
    // A failed write is logged by the object; the values stay in memory for the run.
    s.storage->flush();
    s.bigDataStorage->flush();
}

// The same id must give the same key at each call, or load would not find what save stored.
String GlobalStorage::scrambled(const String& id) {
    return Encrypt::encrypt(id, deviceId());
}

Value GlobalStorage::load(const String& id) {
    auto& s = state();
    // A cached null counts as a miss and the lookup goes on to the objects. What is read from them
    // is not put in the cache, so a stored short text is decrypted again at each load until it is
    // saved.
    if (auto it = s.cash.find(id); it != s.cash.end() && !it->second.isNullish()) return it->second.clone();
    open();
    String k = scrambled(id);
    Value main = s.storage->data.get(k);
    if (main.isNullish()) {
        // Only long texts are kept here, and save stores them unscrambled, so there is nothing to
        // decrypt.
        Value big = s.bigDataStorage->data.get(k);
        return big.isNullish() ? Value::null() : big;
    }
    if (main.isString()) return Encrypt::decrypt(main.asString(), deviceId());
    // A copy, so a caller's changes reach the disk only through save.
    return main.clone();
}

void GlobalStorage::save(const String& id, const Value& value, bool flush) {
    auto& s = state();
    open();
    // Saved values are snapshots: later changes to the caller's record reach neither the
    // cache nor the disk, and what load hands out is the caller's own copy.
    s.cash[id] = value.clone();
    String k = scrambled(id);
    if (isLongText(value)) {
        s.bigDataStorage->data[k] = value;
        // load looks in the main object first, so an old short entry would hide the new text. If a
        // key held 50 units and now gets 300, the 50-unit entry has to go.
        if (dropEntry(*s.storage, k)) s.flushNeeded = true;
    } else {
        s.storage->data[k] =
            value.isString() ? Value(Encrypt::encrypt(value.asString(), deviceId())) : value.clone();
        // A long text left behind would come back from load as soon as the main entry became null.
        if (dropEntry(*s.bigDataStorage, k)) s.flushNeeded = true;
    }
    // With flush false this call asks for no write of its own, unless a live twin was dropped
    // above.
    if (flush) s.flushNeeded = true;
}

void GlobalStorage::saveObject(const String& id, const Value& saverObject, bool flush) {
    save(id, saverObject, flush);
}

std::optional<std::vector<uint32_t>> GlobalStorage::loadObject2(const String& id) {
    Value v = load(id);
    // An empty text has to stop here, as the parser would reject it and the call would throw.
    if (v.isNullish() || (v.isString() && v.asString().empty())) return std::nullopt;
    Value list = v;
    if (v.isString()) {
        auto parsed = platform::json::parse(v.asString());
        if (!parsed) {
            throw platform::TextError(platform::S("SyntaxError: " + parsed.error().message + " at " +
                                                  std::to_string(parsed.error().offset)));
        }
        list = *parsed;
    }
    // Stays empty for a value that is neither list nor record: the text "5" parses as a number and
    // gives an empty vector, not nullopt.
    std::vector<uint32_t> out;
    if (list.isArray()) {
        for (const Value& item : list.asArray()) out.push_back(platform::number::toUint32(item.toNumber()));
    } else if (list.isObject()) {
        for (const auto& [key, item] : list.asObject())
            out.push_back(platform::number::toUint32(item.toNumber()));
    }
    return out;
}

void GlobalStorage::Delete(const String& id) {
    auto& s = state();
    open();
    s.cash.erase(id);
    String k = scrambled(id);
    dropEntry(*s.storage, k);
    dropEntry(*s.bigDataStorage, k);
}

void GlobalStorage::Clear(const String& id) {
    auto& s = state();
    open();
    s.cash.erase(id);
    String k = scrambled(id);
    s.storage->data[k] = Value::null();
    // load falls through from a null main entry to this object, so a long text left here would
    // survive the clearing.
    dropEntry(*s.bigDataStorage, k);
    s.flushNeeded = true;
}

void GlobalStorage::resetForTests() {
    auto& s = state();
    // The handle is lost when the state is replaced, so the listener has to be removed first.
    platform::Application::instance().removeEventListener(s.deactivation);
    s = State{};
}

// The runtime's class names of stored values, for the log line of loadObject.
std::string GlobalStorage::kindName(const platform::Value& value) {
    using T = platform::Value::Type;
    switch (value.type()) {
        case T::Undefined: return "void";
        case T::Null: return "null";
        case T::Bool: return "Boolean";
        case T::Number: return "Number";
        case T::String: return "String";
        case T::Array: return "Array";
        default: return "Object";
    }
}

}  // namespace dataManager
