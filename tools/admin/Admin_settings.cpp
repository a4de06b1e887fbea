// tidewick-admin settings: prints the payout meters of "GameSettings.dat" with their bands.
#include "tools/admin/AdminCabinetFiles.h"
#include "tools/admin/AdminCommand.h"

#include "cabinet/GameSettings.h"

namespace
{

// Turns the flat array of meter values in a settings file into a table that joins each value with
// its definition from this program. RunSettings reads and parses the file, Rows does the joining,
// and the text and JSON branches print the same rows. Bands and limits come from the program's own
// definitions, so the file supplies just the values.
const char* const kUsage =
    "usage: tidewick-admin settings [--json] [FILE]\n\n"
    "Prints the payout meters of a Tidewick settings file: each meter's value in pence\n"
    "(prizes paid minus the payout share of the takings), its payout band (0 the\n"
    "meanest, 4 the most generous) and its limits. FILE defaults to\n"
    "variable/GameSettings.dat in the current directory. --json prints one JSON object.\n"
    "A file that is not a whole settings file of this program is an error (exit 1).\n";

struct SMeterRow
{
    int group;                     // price group
    // Points into the payoutMeters table and is not owned by the row.
    const SMeterDefinition* meter; // its definition in this program
    float value;                   // from the file, pence
};

// The array has a fixed stride of kMetersPerGroup, while a group may define its own number of
// meters. Meter 2 of group 1 is therefore at kMetersPerGroup + 2, whatever MeterCount(0) says.
// Rows come out by group, then by meter.
std::vector<SMeterRow> Rows(const float settings[kMeterValueCount])
{
    std::vector<SMeterRow> rows;
    for (int group = 0; group < kPriceGroupCount; ++group)
        for (int m = 0; m < payoutMeters.MeterCount(group); ++m)
            rows.push_back(
                {group, &payoutMeters.groups[group].meters[m], settings[group * kMetersPerGroup + m]});
    return rows;
}

// A limit of exactly zero stands for "no limit" and gives null in JSON or "none" in text. Other
// values get two decimals: -250.5 becomes "-250.50", which is also a valid bare JSON number.
std::string Limit(float limit, bool json)
{
    if (limit == 0.0f)
        return json ? "null" : "none";
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", limit);
    return text;
}

int RunSettings(const std::vector<std::string>& args)
{
    SAdminFileArgs options;
    if (!ParseAdminFileArgs(args, "GameSettings.dat", kUsage, options))
        return 2;
    std::vector<uint8_t> bytes;
    if (!ReadAdminFile(options.path, bytes))
        return 1;
    static float settings[kMeterValueCount];
    std::string error;
    ESettingsParse result = ParseGameSettings(bytes.data(), bytes.size(), settings, error);
    // Any result but acceptance ends the command before the array is used; the result only decides
    // whether the message calls the file foreign or damaged.
    if (result != SETTINGS_ACCEPTED)
    {
        std::fprintf(stderr, "tidewick-admin: \"%s\" is %s: %s\n", options.path.c_str(),
                     result == SETTINGS_FOREIGN ? "not a Tidewick settings file" : "a damaged settings file",
                     error.c_str());
        return 1;
    }
    std::vector<SMeterRow> rows = Rows(settings);
    if (options.json)
    {
        std::printf("{\"file\": %s, \"meters\": [", JsonText(options.path).c_str());
        for (size_t i = 0; i < rows.size(); ++i)
            std::printf("%s{\"group\": %d, \"name\": %s, \"value\": %.2f, \"band\": %d, \"minimum\": %s, "
                        "\"maximum\": %s}",
                        i ? ", " : "", rows[i].group, JsonText(rows[i].meter->name).c_str(), rows[i].value,
                        BandForValue(*rows[i].meter, rows[i].value),
                        Limit(rows[i].meter->minimum, true).c_str(),
                        Limit(rows[i].meter->maximum, true).c_str());
        std::printf("]}\n");
        return 0;
    }
    std::printf("%s\n", options.path.c_str());
    std::printf("%-6s %-16s %12s %5s  %s\n", "group", "meter", "value", "band", "limits");
    for (const SMeterRow& row : rows)
        std::printf("%-6d %-16s %12.2f %5d  %s to %s\n", row.group, row.meter->name, row.value,
                    BandForValue(*row.meter, row.value), Limit(row.meter->minimum, false).c_str(),
                    Limit(row.meter->maximum, false).c_str());
    return 0;
}

CAdminCommand registerSettings({"settings", "print the payout meters of GameSettings.dat", kUsage,
                                RunSettings});

} // namespace
