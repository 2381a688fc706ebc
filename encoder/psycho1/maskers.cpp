/*
 * Turns one power spectrum into two linked lists of maskers, tonal and noise, threaded by index
 * through the line array itself. The tonal search has to come first, because it wipes the lines
 * around each accepted peak and the noise pass sums what is left. Thinning comes last, when a
 * dropped tonal level can no longer end up in a noise sum. The steps overwrite level, kind and
 * next in place, so another search needs a fresh spectrum.
 */
#include "encoder/psycho1/maskers.h"

#include <cmath>

namespace encoder {
namespace {

// Width 0 lets a peak pass the 7 dB test without a comparison and wipes nothing; of the searched
// lines only k = 2 gets it.
int tonal_width_l2(int k) {
  if (k >= 3 && k <= 62) return 2;
  if (k >= 63 && k <= 126) return 3;
  if (k >= 127 && k <= 254) return 6;
  if (k >= 255 && k <= 500) return 12;
  return 0;
}

int tonal_width_l1(int k) {
  if (k >= 3 && k <= 62) return 2;
  if (k >= 63 && k <= 126) return 3;
  if (k >= 127 && k <= 250) return 6;
  return 0;
}

void clear_line(SpectrumLine& line) {
  line.level = DB_FLOOR;
  line.kind = KIND_NONE;
  line.next = NOT_LISTED;
}

// Threads the strict local maxima of k = 2 .. last_k into a candidate chain; returns its head.
// The maxima are found without a branch on the levels (every line is written to the list's
// next place, which only a maximum keeps), then threaded.
int find_candidates(SpectrumLine* lines, int last_k) {
  int found[MODEL1_MAX_LINES];
  int count = 0;
  for (int k = 2; k <= last_k; ++k) {
    found[count] = k;
    count += (lines[k].level > lines[k - 1].level) & (lines[k].level >= lines[k + 1].level);
  }
  for (int i = 0; i < count; ++i) {
    lines[found[i]].kind = KIND_TONAL;
    lines[found[i]].next = i + 1 < count ? found[i + 1] : LIST_END;
  }
  return count == 0 ? LIST_END : found[0];
}

bool passes_7db_test(const SpectrumLine* lines, int k, int width) {
  // Starts at 2 because the candidate search has already compared k with its direct neighbours. A
  // gap of exactly 7 dB passes.
  for (int j = 2; j <= width; ++j)
    if (lines[k].level - 7.0 < lines[k - j].level || lines[k].level - 7.0 < lines[k + j].level)
      return false;
  return true;
}

int find_tonal(SpectrumLine* lines, int last_k, int (*width_of)(int)) {
  int head = LIST_END;
  int last = LIST_END;
  int before_last = LIST_END;
  int k = find_candidates(lines, last_k);
  while (k != LIST_END) {
    const int width = width_of(k);
    if (!passes_7db_test(lines, k, width)) {
      // Only the mark and the link go; the level stays, so find_noise can still count this line.
      const int following = lines[k].next;
      lines[k].kind = KIND_NONE;
      if (last != LIST_END) lines[last].next = following;
      lines[k].next = NOT_LISTED;
      k = following;
      continue;
    }
    if (head == LIST_END) head = k;
    // Candidates inside the width are about to be wiped, so the link jumps over them: with k =
    // 100, width 3 and candidates at 102 and 110, next becomes 110.
    int m = k;
    while (lines[m].next != LIST_END && lines[m].next - k <= width) m = lines[m].next;
    lines[k].next = lines[m].next;
    // A wider neighbourhood can reach back to the previous component, which then goes.
    if (last != LIST_END && k - last <= width) {
      if (last == head)
        head = k;
      else
        lines[before_last].next = k;
    }
    // Must precede the wipe, which destroys both neighbours. A 60 dB peak between two 50 dB lines
    // gives sides = 53.01 and a new level of about 60.79 dB.
    const double sides = power_db(line_power(lines[k - 1]) + line_power(lines[k + 1]));
    lines[k].level = power_db(line_power(lines[k]) + db_power(sides));
    for (int j = 1; j <= width; ++j) {
      clear_line(lines[k + j]);
      clear_line(lines[k - j]);
    }
    before_last = last;
    last = k;
    k = lines[k].next;
  }
  return head;
}

// Drops from the list at `head` every component whose level is below its threshold in quiet.
void drop_inaudible(SpectrumLine* lines, int& head, const ThresholdTable& table) {
  int previous = LIST_END;
  for (int k = head; k != LIST_END;) {
    const int following = lines[k].next;
    if (lines[k].level < table.entries[lines[k].entry].quiet) {
      lines[k].kind = KIND_NONE;
      lines[k].level = DB_FLOOR;
      if (previous == LIST_END)
        head = following;
      else
        lines[previous].next = following;
    } else {
      // Advances only past a kept component, so several drops in a row all relink the same
      // predecessor.
      previous = k;
    }
    k = following;
  }
}

void drop_close_tonals(SpectrumLine* lines, int& head, const ThresholdTable& table) {
  int previous = LIST_END;
  int k = head;
  while (k != LIST_END && lines[k].next != LIST_END) {
    const int n = lines[k].next;
    // The survivor is compared again with its new neighbour. Levels 40, 50, 45 dB at 5.0, 5.3, 5.7
    // Bark: 40 goes first, then 45 falls to 50, leaving one component.
    if (table.entries[lines[n].entry].bark - table.entries[lines[k].entry].bark < 0.5) {
      if (lines[k].level < lines[n].level) {
        lines[k].kind = KIND_NONE;
        lines[k].level = DB_FLOOR;
        if (previous == LIST_END)
          head = n;
        else
          lines[previous].next = n;
        k = n;
      } else {
        lines[n].kind = KIND_NONE;
        lines[n].level = DB_FLOOR;
        lines[k].next = lines[n].next;
      }
    } else {
      previous = k;
      k = n;
    }
  }
}

}  // namespace

// The last searched line plus its width just reaches the end of the spectrum: 499 + 12 = 511 here,
// 249 + 6 = 255 for Layer I.
int find_tonal_l2(SpectrumLine* lines) { return find_tonal(lines, 499, tonal_width_l2); }
int find_tonal_l1(SpectrumLine* lines) { return find_tonal(lines, 249, tonal_width_l1); }

int find_noise(SpectrumLine* lines, int line_count, const CriticalBands& bands,
               const ThresholdTable& table) {
  int head = LIST_END;
  int last = LIST_END;
  for (int b = 0; b + 1 < bands.count; ++b) {
    const int low = bands.bounds[b];
    const int high = bands.bounds[b + 1];
    // acc_power is 10^(acc/10) throughout: the db_sum that moves acc and the weight that
    // follows it share the line's power.
    static const double floor_power = db_power(DB_FLOOR);
    double acc = DB_FLOOR;
    double acc_power = floor_power;
    double weight = 0.0;
    for (int j = low; j < high; ++j) {
      SpectrumLine& line = lines[j];
      if (line.kind == KIND_TONAL || line.level == DB_FLOOR) continue;
      const double power = line_power(line);
      const double sum = power_db(power + acc_power);
      if (sum != acc) {
        acc = sum;
        acc_power = db_power(acc);
      }
      // bark - b serves as the line's fractional position within band b, weighted by its power.
      weight = weight + power * (table.entries[line.entry].bark - b);
      line.level = DB_FLOOR;
    }
    int k;
    if (acc > DB_FLOOR)
      k = low + static_cast<int>(std::trunc((weight / acc_power) * (high - low)));
    else
      k = (low + high) / 2;
    // The Bark-weighted position can leave the spectrum (Layer I only).
    if (k < 0) k = 0;
    if (k > line_count - 1) k = line_count - 1;
    // Keeps the tonal level from being overwritten. Tonal lines start at 2 and are never adjacent,
    // so k - 1 is in range and not tonal.
    if (lines[k].kind == KIND_TONAL) k = k - 1;
    if (last == LIST_END)
      head = k;
    else
      lines[last].next = k;
    // Written after the link above, so the list still ends if this band lands on the same line as
    // the previous one.
    lines[k].next = LIST_END;
    lines[k].level = acc;
    lines[k].kind = KIND_NOISE;
    last = k;
  }
  return head;
}

void decimate_maskers(SpectrumLine* lines, MaskerLists& lists, const ThresholdTable& table) {
  // Inaudible components go first; otherwise one could knock out a weaker neighbour that lies
  // above its own, lower threshold in quiet.
  drop_inaudible(lines, lists.tonal, table);
  drop_inaudible(lines, lists.noise, table);
  drop_close_tonals(lines, lists.tonal, table);
}

}  // namespace encoder
