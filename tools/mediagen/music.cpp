// The seven music tracks: short sequenced loops, each with its own tempo, key,
// chords and instruments. Every note's tail wraps around to the start of the
// buffer, so the end of a track runs seamlessly into its beginning.
#include <cmath>
#include <cstdio>

#include "generators.h"
#include "noise.h"
#include "synth.h"

namespace {

// The recipe renderTrack turns into one track. The table in makeMusic fills it by position, so a
// field added or moved here must be matched in every row there.
struct Style {
    const char* file;
    float bpm;
    int root;                             // MIDI note of the key's root (octave 3)
    // Each chord needs at least one note, since the bass reads chord[0]. Offsets may be negative,
    // and with four chords bar 5 plays the first one again.
    std::vector<std::vector<int>> chords;  // per bar, semitones above the root, cycled
    bool minorScale;
    float drums;      // 0 = none, 1 = full kit
    float arp;        // arpeggio level
    float lead;       // melody level
    float pad;        // pad level
    float padCutoff;  // brightness of the pad
    int arpDiv;       // arpeggio notes per beat
    // A fraction of an eighth note. At 100 bpm an eighth lasts 0.3 s, so 0.25 delays the offbeat
    // by 0.075 s.
    float swing;      // 0 .. 0.3: delay of every second eighth
    bool rain;        // a soft rain bed
    bool acid;        // a resonant, sweeping bass
    float leadWobble; // vibrato depth of the lead (cents / 100)
    // Feeds the motif, the drum and rain noise and the pad phases, so a changed seed also changes
    // the melody.
    uint32_t seed;
};

// Stereo accumulator that the instruments add into, so overlapping notes sum with no limit until
// renderTrack squashes the result.
class Mixer {
public:
    explicit Mixer(size_t n) : l(n, 0), r(n, 0) {}
    Wave l, r;
    // Adds a sample at index i (wrapping) with a pan of -1 (left) .. 1 (right).
    void add(size_t i, float s, float pan) {
        // Wrapping makes the loop seamless: a tail running past the last sample lands on the
        // opening ones. The length must not be zero, as the modulo would divide by it.
        i %= l.size();
        l[i] += s * (1 - pan) * 0.5f;
        r[i] += s * (1 + pan) * 0.5f;
    }
    size_t size() const { return l.size(); }
};

// Equal temperament around A4: note 69 gives 440 Hz and note 57, an octave lower, gives 220 Hz.
double midiHz(double m) { return 440.0 * std::pow(2.0, (m - 69) / 12.0); }

void pad(Mixer& mx, double start, double len, const std::vector<int>& notes, float level, float cutoff, uint32_t seed) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)((len + 0.8) * kRate);
    for (size_t k = 0; k < notes.size(); ++k) {
        double f = midiHz(notes[k]);
        // Hashed starting phases keep the three saws from starting in step; they depend only on
        // note index and seed, so a render can be repeated.
        double ph[3] = {hashf((int)k, 1, seed), hashf((int)k, 2, seed), hashf((int)k, 3, seed)};
        const double det[3] = {0.997, 1.0, 1.004};
        Svf flt;
        float pan = ((int)k - (int)notes.size() / 2) * 0.35f;
        for (size_t i = 0; i < n; ++i) {
            float t = (float)i / kRate;
            float s = 0;
            for (int d = 0; d < 3; ++d) {
                double dp = f * det[d] / kRate;
                ph[d] += dp;
                if (ph[d] >= 1) ph[d] -= 1;
                s += polyBlepSaw(ph[d], dp);
            }
            float env = gate(t, 0.35f, (float)len, 0.8f);
            mx.add(s0 + i, flt.lp(s, cutoff, 0.6f) * env * level * 0.12f, pan);
        }
    }
}

// One bass note, a saw with a sine at the same pitch for weight, placed in the centre. sweep
// matters only when acid is set.
void bass(Mixer& mx, double start, double len, int note, float level, bool acid, float sweep) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)((len + 0.05) * kRate);
    double f = midiHz(note), ph = 0;
    Svf flt;
    for (size_t i = 0; i < n; ++i) {
        float t = (float)i / kRate;
        double dp = f / kRate;
        ph += dp;
        if (ph >= 1) ph -= 1;
        float s = polyBlepSaw(ph, dp) * 0.6f + (float)std::sin(2 * kPi * ph) * 0.8f;
        // The envelope opens the filter above a 300 Hz floor. In acid mode sweep scales that
        // opening, so at 0 the cutoff stays at 300 Hz, while the higher filter setting below makes
        // the movement stand out.
        float cut = acid ? 300 + 2500 * sweep * decay(t, 0.25f) : 300 + 900 * decay(t, 0.3f);
        float env = gate(t, 0.005f, (float)len - 0.02f, 0.05f);
        mx.add(s0 + i, flt.lp(s, cut, acid ? 6.0f : 0.8f) * env * level * 0.35f, 0);
    }
}

// Takes no note length: ring sets both how many samples are written and the decay time.
void pluck(Mixer& mx, double start, int note, float level, float pan, float ring) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)(ring * kRate);
    double f = midiHz(note), ph = 0;
    Svf flt;
    for (size_t i = 0; i < n; ++i) {
        float t = (float)i / kRate;
        double dp = f / kRate;
        ph += dp;
        if (ph >= 1) ph -= 1;
        float s = polyBlepSquare(ph, dp) * 0.5f + polyBlepSaw(ph, dp) * 0.3f;
        mx.add(s0 + i, flt.lp(s, 1200 + 4000 * decay(t, 0.12f), 0.9f) * decay(t, ring) * level * 0.16f, pan);
    }
}

void leadNote(Mixer& mx, double start, double len, int note, float level, float wobble) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)((len + 0.25) * kRate);
    double f = midiHz(note), ph = 0;
    Svf flt;
    for (size_t i = 0; i < n; ++i) {
        float t = (float)i / kRate;
        // Vibrato as a factor on the frequency, faded in over the first 0.25 s so the note starts
        // on pitch. A wobble of 0 gives 0.4% depth at 5.5 Hz; 0.5 gives 0.004 + 0.015, or 1.9%, at
        // 7.5 Hz.
        double vib = 1 + (0.004 + wobble * 0.03) * std::sin(2 * kPi * (wobble > 0 ? 7.5 : 5.5) * t) * std::min(1.0f, t * 4);
        double dp = f * vib / kRate;
        ph += dp;
        if (ph >= 1) ph -= 1;
        // A soft triangle with a little square on top.
        float tri = (float)(ph < 0.5 ? 4 * ph - 1 : 3 - 4 * ph);
        float s = tri * 0.8f + polyBlepSquare(ph, dp) * 0.15f;
        float env = gate(t, 0.02f, (float)len, 0.2f);
        mx.add(s0 + i, flt.lp(s, 3500, 0.7f) * env * level * 0.2f, 0.15f);
    }
}

void kick(Mixer& mx, double start, float level) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)(0.35 * kRate);
    double ph = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = (float)i / kRate;
        // The pitch falls towards 45 Hz. Adding up the phase step by step keeps the sine
        // continuous while its frequency changes, which sin(2 * pi * f * t) with a moving f would
        // not.
        ph += (45 + 120 * decay(t, 0.06f)) / kRate;
        mx.add(s0 + i, (float)std::sin(2 * kPi * ph) * decay(t, 0.35f) * level * 0.7f, 0);
    }
}

// High-passed noise for the rattle plus a shorter 190 Hz tone for the body. The noise source is
// shared with the hats and the rain, so each hit differs, and adding or reordering hits alters the
// noise of everything after them.
void snare(Mixer& mx, double start, float level, Noise& nz) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)(0.22 * kRate);
    double ph = 0;
    Svf flt;
    for (size_t i = 0; i < n; ++i) {
        float t = (float)i / kRate;
        ph += 190.0 / kRate;
        float s = flt.hp(nz.next(), 1500) * decay(t, 0.18f) * 0.8f + (float)std::sin(2 * kPi * ph) * decay(t, 0.08f) * 0.5f;
        mx.add(s0 + i, s * level * 0.45f, -0.1f);
    }
}

void hat(Mixer& mx, double start, float level, bool open, Noise& nz) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)((open ? 0.25 : 0.06) * kRate);
    Svf flt;
    for (size_t i = 0; i < n; ++i) {
        float t = (float)i / kRate;
        mx.add(s0 + i, flt.hp(nz.next(), 7000) * decay(t, open ? 0.25f : 0.05f) * level * 0.25f, 0.3f);
    }
}

// Degrees of the scale as semitones.
int scaleStep(int degree, bool minor) {
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11}, minorS[7] = {0, 2, 3, 5, 7, 8, 10};
    // Rounds towards minus infinity so that d stays within 0..6 for negative degrees as well.
    // Degree -1 gives octave -1 and d = 6, in major 11 - 12 = -1 semitone; degree 9 gives octave 1
    // and d = 2, in major 16.
    int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int d = degree - oct * 7;
    return oct * 12 + (minor ? minorS[d] : major[d]);
}

// Builds a whole track: picks a length, draws a motif, layers the parts bar by bar, adds rain if
// wanted, then interleaves left and right. All parts write to one Mixer, and the random draws
// happen in a fixed order, so the same Style gives the same track.
Wave renderTrack(const Style& st, int& channels) {
    double beat = 60.0 / st.bpm, barLen = beat * 4;
    // The smallest multiple of four bars lasting at least 30.5 s, so a four-chord progression ends
    // complete. At 96 bpm a bar is 2.5 s, 30.5 / 10 rounds up to 4, and the track has 16 bars or
    // 40 s.
    int bars = 4 * (int)std::ceil(30.5 / (barLen * 4));
    double total = bars * barLen;
    Mixer mx((size_t)std::llround(total * kRate));
    Noise nz(st.seed);
    Rng rng(st.seed);

    // A two-bar motif of eighth notes (scale degrees, -100 = rest), varied per phrase.
    int motif[16];
    int deg = 4;
    for (int i = 0; i < 16; ++i) {
        // Beats one and three never rest. The random draw comes first in the test so that every
        // slot uses one up; swapping the operands would change the motifs.
        if (rng.uniform() < 0.22f && i % 4 != 0) {
            motif[i] = -100;
            continue;
        }
        // A random walk in steps of -2 to 2 degrees. Leaving 0..9 bounces the melody back inside
        // to 2 or 7, so a degree can't be mistaken for the -100 rest. A rest keeps deg, and the
        // next note continues from it.
        deg += (int)std::lround(rng.range(-2.4f, 2.4f));
        if (deg < 0) deg = 2;
        if (deg > 9) deg = 7;
        motif[i] = deg;
    }

    for (int b = 0; b < bars; ++b) {
        const std::vector<int>& chord = st.chords[b % st.chords.size()];
        double t0 = b * barLen;
        std::vector<int> padNotes;
        for (int c : chord) padNotes.push_back(st.root + 12 + c);
        // Adding the bar number to the seed gives a repeated chord new starting phases.
        if (st.pad > 0) pad(mx, t0, barLen, padNotes, st.pad, st.padCutoff, st.seed + b);
        // Bass: root on the beats, the fifth on the last eighth.
        if (st.acid) {
            for (int e = 0; e < 16; ++e) {
                // Sixteenth notes on the chord's first note, with steps 6 and 14 an octave up and
                // step 11 a fifth up.
                int note = st.root - 12 + chord[0] + ((e % 8 == 6) ? 12 : 0) + ((e % 16 == 11) ? 7 : 0);
                // Two full sine cycles over the track, between 0 and 1, so the sweep is back at
                // its starting value when the loop restarts.
                float sweep = 0.5f + 0.5f * (float)std::sin(2 * kPi * (b * 16 + e) / (bars * 16.0) * 2);
                bass(mx, t0 + e * beat / 4, beat / 4 * 0.8, note, 0.9f, true, sweep);
            }
        } else {
            for (int q = 0; q < 4; ++q) bass(mx, t0 + q * beat, beat * 0.85, st.root - 12 + chord[0], 1.0f, false, 0);
            bass(mx, t0 + 3.5 * beat, beat * 0.4, st.root - 12 + chord[0] + 7, 0.8f, false, 0);
        }
        // Arpeggio over the chord, up and down.
        if (st.arp > 0) {
            int steps = 4 * st.arpDiv;
            for (int k = 0; k < steps; ++k) {
                // Going up and down without repeating the end notes takes 2n - 2 steps: a triad
                // has period 4 and plays 0, 1, 2, 1, with step 3 folded to 4 - 3 = 1. A
                // single-note chord would make the period 0, hence the fallback to 1.
                int idx = k % (2 * (int)chord.size() - 2 > 0 ? 2 * (int)chord.size() - 2 : 1);
                if (idx >= (int)chord.size()) idx = 2 * (int)chord.size() - 2 - idx;
                double when = t0 + k * beat / st.arpDiv;
                // Odd steps are offbeat eighths only at two notes per beat; other divisions stay
                // straight.
                if (st.arpDiv == 2 && k % 2 == 1) when += st.swing * beat / 2;
                pluck(mx, when, st.root + 24 + chord[idx], st.arp * (k % st.arpDiv == 0 ? 1.0f : 0.7f),
                      (k % 2 ? 0.4f : -0.4f), 0.3f);
            }
        }
        // Melody in the second half of the loop, and its answer an octave up.
        if (st.lead > 0 && (b % 8) >= 4) {
            // The lead plays in bars 4 to 7 of each group of eight, running through the two-bar
            // motif twice. Every other group is raised by two scale degrees, which keeps it in
            // key.
            int phraseShift = (b / 8) % 2 ? 2 : 0;
            for (int e = 0; e < 8; ++e) {
                int m = motif[(b % 2) * 8 + e];
                if (m == -100) continue;
                int note = st.root + 24 + scaleStep(m + phraseShift, st.minorScale);
                double when = t0 + e * beat / 2 + ((e % 2) ? st.swing * beat / 2 : 0);
                leadNote(mx, when, beat / 2 * 0.9, note, st.lead, st.leadWobble);
            }
        }
        // Drums.
        if (st.drums > 0) {
            for (int q = 0; q < 4; ++q) {
                double when = t0 + q * beat;
                // Tracks with drums above 0.8 get an extra kick on beat four of every second bar.
                // The comparison is strict, so a level of exactly 0.8 goes without.
                if (q == 0 || q == 2 || (st.drums > 0.8f && q == 3 && b % 2 == 1)) kick(mx, when, st.drums);
                if (q == 1 || q == 3) snare(mx, when, st.drums * 0.9f, nz);
                for (int e = 0; e < 2; ++e) {
                    double hw = when + e * beat / 2 + (e ? st.swing * beat / 2 : 0);
                    hat(mx, hw, st.drums * (e ? 0.6f : 0.9f), e == 1 && q == 3, nz);
                }
            }
        } else {
            // No kit: a soft shaker keeps time.
            for (int e = 0; e < 8; ++e) hat(mx, t0 + e * beat / 2 + ((e % 2) ? st.swing * beat / 2 : 0), 0.35f, false, nz);
        }
    }
    // Comes after the notes because it draws from the same noise source; run earlier, it would
    // change the drum sounds.
    if (st.rain) {
        Svf f;
        for (size_t i = 0; i < mx.size(); ++i) {
            float s = f.bp(nz.next(), 4500, 0.5f) * 0.05f;
            // Time is cut into blocks of 97 samples, and about 1.5% of them start with a droplet,
            // a noise burst that fades within a few dozen samples.
            if (hashf((int)(i / 97), 0, st.seed) > 0.985f) s += nz.next() * 0.15f * (float)std::exp(-(double)(i % 97) / 15.0);
            mx.add(i, s, nz.next() * 0.8f);
        }
    }
    // Interleave and normalise to leave a little headroom.
    Wave out(mx.size() * 2);
    for (size_t i = 0; i < mx.size(); ++i) {
        // tanh rounds off peaks where many parts coincide, so a single loud moment doesn't force
        // the whole track down when it is normalised.
        out[2 * i] = std::tanh(mx.l[i] * 1.2f);
        out[2 * i + 1] = std::tanh(mx.r[i] * 1.2f);
    }
    normalise(out, 0.9f);
    channels = 2;
    return out;
}

}  // namespace

// Renders each style and writes it to dir under its file name.
bool makeMusic(const std::string& dir) {
    // Minor chords use 0 3 7, major 0 4 7; offsets are from the key's root.
    const std::vector<Style> styles = {
        {"MainMenuMusic", 96, 57, {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}, true, 0.6f, 0.6f, 0.8f, 1.0f, 1400, 2, 0, false, false, 0, 1},
        {"Tutorials", 88, 48, {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {5, 9, 12}}, false, 0, 0.8f, 0.7f, 0.8f, 1100, 2, 0.15f, false, false, 0, 2},
        {"Noob", 112, 55, {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {2, 6, 9}}, false, 0.8f, 0.7f, 0.9f, 0.6f, 1800, 2, 0, false, false, 0, 3},
        {"Medium", 120, 50, {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}, true, 0.9f, 0.8f, 0.8f, 0.7f, 2000, 4, 0, false, false, 0, 4},
        {"Gosu", 132, 52, {{0, 3, 7}, {-4, -1, 3}, {-2, 2, 5}, {-5, -2, 2}}, true, 1.0f, 0.9f, 0.9f, 0.6f, 2600, 4, 0, false, false, 0, 5},
        {"Zesty", 100, 53, {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 1, 5}}, true, 0.55f, 0.5f, 0.7f, 1.0f, 900, 2, 0.25f, true, false, 0, 6},
        {"PsychoMusic", 140, 49, {{0, 3, 7}, {1, 5, 8}, {0, 3, 7}, {-2, 2, 5}}, true, 1.0f, 0.7f, 0.9f, 0.5f, 3000, 4, 0, false, true, 0.5f, 7},
    };
    bool ok = true;
    for (const Style& st : styles) {
        int channels = 2;
        Wave w = renderTrack(st, channels);
        // The write happens whatever ok already holds, so one failure doesn't stop the remaining
        // tracks but still makes the result false.
        ok &= writeWav(dir + "/" + st.file + ".wav", w, channels);
    }
    return ok;
}
