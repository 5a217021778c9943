/*
 * Moves the used colours of an image palette into another palette and records in `remap` where
 * each went. One way adds missing colours to the master's free slots; the other leaves the
 * target's colours and order alone and reports what it lacks. Both start at index 1, so entry 0 of
 * `remap` is left untouched.
 */
#include <algorithm>

#include "base/messages.h"
#include "palette/palette.h"

namespace tessoir {

namespace {

// Used image colours that the master palette already holds in a used slot (index 0 included).
int count_common_colors(const PaletteRecord& image_palette, const PaletteRecord& master) {
    const int image_count = std::clamp<int>(image_palette.count, 0, 256);
    const int master_count = std::clamp<int>(master.count, 0, 256);
    int common = 0;
    for (int i = 0; i < image_count; ++i) {
        if (!image_palette.used[i]) continue;
        for (int j = 0; j < master_count; ++j) {
            if (master.used[j] && master.colors[j] == image_palette.colors[i]) {
                ++common;
                // Stopping at the first match counts a colour once even if the master holds it in
                // several used slots.
                break;
            }
        }
    }
    return common;
}

}  // namespace

int merge_palette(PaletteRecord& image_palette, PaletteRecord& master, const MessageSink& messages) {
    // With 20 used in the image, 240 in the master and 3 common, 20 + 240 - 3 - 1 = 256 still
    // passes; one more is refused before either palette has changed.
    const int common = count_common_colors(image_palette, master);
    const int used_image = count_used_colors(image_palette);
    const int used_master = count_used_colors(master);
    // The room test counts against a full 256-colour palette whatever the master's size; a
    // smaller master palette runs out in the search for a free index below.
    if (used_image + used_master - common - 1 > 256) {
        messages({MessageKind::NEED_FREE_COLORS, {used_image - common, master.count - used_master}});
        return -1;
    }

    const int image_count = std::clamp<int>(image_palette.count, 0, 256);
    for (int k = 1; k < image_count; ++k) {
        if (!image_palette.used[k]) continue;
        const int existing = find_color(master, image_palette.colors[k]);
        if (existing >= 0) {
            image_palette.remap[k] = static_cast<uint16_t>(existing);
            continue;
        }
        const int free_index = find_free_index(master);
        if (free_index < 0) {
            // Colours placed in earlier rounds stay in the master, with their `remap` entries set.
            messages({MessageKind::NO_FREE_INDEX});
            return -1;
        }
        master.colors[free_index] = image_palette.colors[k];
        // Marking the slot keeps the next free-index search from handing it out again.
        master.used[free_index] = 1;
        image_palette.remap[k] = static_cast<uint16_t>(free_index);
    }
    return 0;
}

std::vector<int> map_to_palette(PaletteRecord& image_palette, PaletteRecord& palette, int searched) {
    const int image_count = std::clamp<int>(image_palette.count, 0, 256);
    const int end = std::clamp(searched, 0, 256);
    std::vector<int> missing;
    for (int k = 1; k < image_count; ++k) {
        if (!image_palette.used[k]) continue;
        int found = -1;
        // The lowest matching index wins, and the search may run past the palette's `count`, since
        // only `searched` limits it.
        for (int i = 1; i < end && found < 0; ++i)
            if (palette.colors[i] == image_palette.colors[k]) found = i;
        if (found < 0) {
            missing.push_back(k);
            continue;
        }
        image_palette.remap[k] = static_cast<uint16_t>(found);
        palette.used[found] = 1;
    }
    return missing;
}

}  // namespace tessoir
