#include "screens/HallOfFame.h"

#include "cabinet/HighScoreTable.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Text2D.h"

namespace
{

const int32_t kRows = 10;
const char* const kColumns[] = {"HighScore#Name", "HighScore#Score", "HighScore#Date"};
const float kNameX = 220, kScoreX = 400, kDateX = 580; // design pixels
const float kFirstRowY = 137, kRowSpacing = 40;        // design pixels
// The heights the texts are fitted to. The rows' own figures (55 for the top row and the new
// entry, 40 for the others) are as tall as the rows stand apart, and our fitting measures the ink
// itself, so rows fitted to them touch and the large ones overlap their neighbours. The texts are
// fitted to three quarters of those figures: the large rows stay larger and every row stands clear.
const int32_t kTopRowHeight = 55 * 3 / 4, kRowHeight = 40 * 3 / 4; // pixels
const int32_t kHighlightHeight = kTopRowHeight;
// Texts are fitted to the row's height, and no wider than this, so that a long name or the date
// never runs into the next column (the columns stand 180 apart).
const int32_t kColumnWidth = 170;    // pixels
const float kHighlightBlink = 0.25f; // seconds
const uint32_t kWhite = 0xFFFFFFFF;
const uint32_t kRed = 0xFFFF0000;
const uint32_t kRowDarkening = 0x00101010; // each row is 16 darker in red, green and blue than the one above

// The score and date of the highlighted row blink with its name: user slot 0 holds the row, and
// every frame the item takes the visibility of that row's name.
bool MirrorNameVisibility(CImage2D* image)
{
    if (CImage2D* name = mediaLibrary.GetImage(kColumns[0], static_cast<int32_t>(image->UserSlot(0))))
        image->SetVisible(name->IsVisible());
    return true;
}

// Links a score or date item to its row's name, or unlinks it.
void LinkToName(CImage2D* image, int32_t row, bool linked)
{
    image->SetUserSlot(0, linked ? static_cast<uint32_t>(row) : 0);
    image->SetFrameCallback(linked ? MirrorNameVisibility : nullptr);
}

} // namespace

void ShowHallOfFame(const SHighScoreEntry* highlight)
{
    CText2D* font = mediaLibrary.GetText("EnterName#Font", 0);
    uint32_t colour = kWhite;
    for (int32_t row = 0; row < kRows; ++row)
    {
        const SHighScoreEntry* entry = highScoreTable.EntryAt(row);
        if (!entry)
            continue;
        CImage2D* name = mediaLibrary.GetImage(kColumns[0], row);
        CImage2D* score = mediaLibrary.GetImage(kColumns[1], row);
        CImage2D* date = mediaLibrary.GetImage(kColumns[2], row);
        const float y = kFirstRowY + kRowSpacing * static_cast<float>(row);
        const bool highlighted = entry == highlight;
        const int32_t height = highlighted ? kHighlightHeight : row == 0 ? kTopRowHeight : kRowHeight;
        const uint32_t rowColour = highlighted ? kRed : colour;

        if (name)
        {
            name->SetPosition(kNameX, y);
            name->Show();
            if (highlighted)
                name->SetBlinkPeriod(kHighlightBlink);
            if (font)
                font->PrintFit(*name, kColumnWidth, height, "%s", CHighScoreTable::EntryName(entry));
            name->SetColour(rowColour);
        }
        if (score)
        {
            score->SetPosition(kScoreX, y);
            score->RemoveAllAnimations();
            score->Show();
            LinkToName(score, row, highlighted);
            if (font)
                font->PrintFit(*score, kColumnWidth, height, "%u", CHighScoreTable::EntryScore(entry));
            score->SetColour(rowColour);
        }
        if (date)
        {
            const uint16_t* when = CHighScoreTable::EntryDate(entry); // year, month, weekday, day, ...
            date->SetPosition(kDateX, y);
            date->Show();
            LinkToName(date, row, highlighted);
            if (font)
                font->PrintFit(*date, kColumnWidth, height, "%02d/%02d/%02d", when[3], when[1], when[0]);
            date->SetColour(rowColour);
        }
        colour -= kRowDarkening;
    }
}

void HideHallOfFame()
{
    for (int32_t row = 0; row < kRows; ++row)
        for (const char* column : kColumns)
        {
            CImage2D* image = mediaLibrary.GetImage(column, row);
            if (!image)
                continue;
            image->SetBlinkPeriod(0);
            image->Hide();
            image->SetColour(kWhite);
            image->RemoveAllAnimations();
            if (image->FrameCallback() == MirrorNameVisibility)
                image->SetFrameCallback(nullptr);
        }
}
