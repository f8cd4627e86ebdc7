#pragma once
// The app's persistent key-value store. Values live in two local persistent objects under
// keys scrambled with the device id: "MyGlobalStorage2" holds texts of up to 200 units
// (scrambled) and every other kind of value as it is; "MyGlobalStoragebigData" holds longer
// texts unscrambled. A key has one live entry in one of them. Both are written at the
// deactivation that follows a save; the objects themselves write atomically and keep every
// 16-bit unit.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/com/dravixapp/JSONParser.h"
#include "platform/core/String.h"
#include "platform/core/Trace.h"
#include "platform/core/Value.h"

namespace platform {
class PersistentObject;
}

namespace dataManager {

class GlobalStorage {
  public:
    static constexpr uint32_t maxLengthForEncryptableStrings = 200;

    // The value saved under the key, or null when it has none.
    static platform::Value load(const platform::String& id);
    static void save(const platform::String& id, const platform::Value& value, bool flush = true);
    static void saveObject(const platform::String& id, const platform::Value& saverObject, bool flush = true);
    // The stored value read into a typed object: a JSON text is parsed into it, a stored record
    // is copied into it field by field. nullptr when the key holds null (or nothing).
    template <class T>
    static T* loadObject(const platform::String& id, T& catcherObject) {
        platform::Value value = load(id);
        platform::trace("GlobalStorage.loadObject: " + kindName(value));
        if (value.isNullish()) return nullptr;
        if (value.isString())
            com::dravixapp::JSONParser::parse(value.asString(), catcherObject);
        else
            com::dravixapp::JSONParser::parsParams(value, static_cast<com::dravixapp::JsonTyped&>(catcherObject));
        return &catcherObject;
    }
    // The stored JSON list (or record) read as 32-bit unsigned numbers, in order; nullopt when
    // the key holds null or an empty text. Throws platform::TextError for a text that is no JSON.
    static std::optional<std::vector<uint32_t>> loadObject2(const platform::String& id);
    // Both act on the key as save stores it (scrambled), on both objects and on the run's
    // cache. Delete takes the entries out; Clear sets the main entry to null and marks the
    // store for writing.
    static void Delete(const platform::String& id);
    static void Clear(const platform::String& id);

    // Forgets the open objects, the cache and the device id (tests: a restart of the store).
    static void resetForTests();

  private:
    static std::string kindName(const platform::Value& value);
    static void open();
    static platform::String scrambled(const platform::String& id);
    static void writeToDisk();
};

}  // namespace dataManager
