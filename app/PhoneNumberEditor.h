#pragma once
// Brings a typed phone number into one international form: "0098" and an Iranian mobile
// number without its leading zero ("00989" and nine digits); numbers of other countries keep
// their "00" form. A number that cannot be brought into that form gives the text "false".
#include "platform/core/String.h"

class PhoneNumberEditor {
  public:
    static platform::String clearPhoneNumber(platform::StringView phoneNumber);
    static platform::String clearPhoneNumber(const platform::String* phoneNumber);
    // "09" and the last nine characters; empty for null or fewer than nine characters.
    static platform::String IranMobile(const platform::String* phoneNumber);
    static platform::String IranMobile(platform::StringView phoneNumber);
};
