/*
 * Names a configuration's files, formats a slot as its list line, and formats dates as MM-DD-YYYY,
 * taking today's from the local clock.
 */
#include "catalogue/configuration_slot.h"

#include "platform/dos_error.h"
#include "platform/utf8.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vantrel::catalogue {

std::string configurationFile(int number, std::string_view suffix)
{
    return "Config" + std::to_string(number) + std::string(suffix);
}

std::string slotLine(const ConfigurationSlot& slot)
{
    if (slot.isFree())
        return std::string(kFreeSlot);
    const std::size_t length = platform::characterCount(slot.description);
    if (length > 20)
        throw platform::DosError(platform::dos_errors::InvalidProcedureCall,
                                 "description longer than 20 characters: " + slot.description);
    // A 12-character description gets 8 blanks, so the date text always starts right after the
    // twentieth character.
    return slot.description + std::string(20 - length, ' ') + slot.dateText;
}

std::string dateText(int year, unsigned month, unsigned day)
{
    // Room for any value of the three, so nothing is ever cut off.
    char text[40];
    // %02u pads month and day to two digits and %04d the year to four: month 3, day 7, year 999
    // give "03-07-0999".
    std::snprintf(text, sizeof text, "%02u-%02u-%04d", month, day, year);
    return text;
}

std::string localDate(std::time_t moment)
{
    std::tm local {};
    ::localtime_r(&moment, &local);
    // tm_year counts years since 1900 and tm_mon counts months from 0, hence the +1900 and the +1.
    return dateText(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday));
}

std::string systemDate() { return localDate(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())); }

} // namespace vantrel::catalogue
