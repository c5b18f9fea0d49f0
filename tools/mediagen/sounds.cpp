// The nineteen sound effects, synthesised and normalised to full scale (the
// game plays many of them quietly). The two that repeat most, the ship's knocks
// and its debris, come in three variants; the game picks one at random.
#include <sys/stat.h>

#include <cmath>
#include <functional>

#include "generators.h"
#include "synth.h"

namespace {

typedef std::function<float(float t, int i)> Voice;

// Calls the voice once per sample, in order. Voices advance phases, filters and noise kept in the
// caller's locals, so a skipped or repeated call would shift the pitch or the noise. The length is
// cut to whole samples: 0.75 s gives 33075.
Wave render(float seconds, const Voice& v) {
    Wave w((size_t)(seconds * kRate));
    for (size_t i = 0; i < w.size(); ++i) w[i] = v((float)i / kRate, (int)i);
    return w;
}

// Takes the phase in turns, not radians, so a phase adds up as frequency / kRate and sine(ph * 2)
// is the octave above.
float sine(double phase) { return (float)std::sin(2 * kPi * phase); }

Wave menuMove() {
    double ph = 0;
    return render(0.09f, [&](float t, int) {
        // The pitch glides from 880 to 1380 Hz. The phase has to be summed step by step: sine(f *
        // t) would count the rise twice and end at 1880 Hz.
        double f = 880 + 500 * t / 0.09;
        ph += f / kRate;
        return sine(ph) * decay(t, 0.09f) * 0.8f + sine(ph * 2) * decay(t, 0.04f) * 0.2f;
    });
}

Wave menuEnter() {
    double p1 = 0, p2 = 0;
    return render(0.32f, [&](float t, int) {
        p1 += 659.3 / kRate;
        p2 += 987.8 / kRate;
        float a = (sine(p1) + 0.3f * sine(p1 * 3)) * decay(t, 0.12f);
        // The second note enters at 0.07 s; before that decay() gets a negative time and returns
        // 0.
        float b = (sine(p2) + 0.3f * sine(p2 * 2)) * decay(t - 0.07f, 0.25f) * (t > 0.07f);
        return a * 0.6f + b * 0.7f;
    });
}

Wave levelMenuMove() {
    double ph = 0;
    return render(0.045f, [&](float t, int) {
        ph += 1600.0 / kRate;
        // The upper partial at 2400 Hz fades first and only sharpens the onset. The phase stays
        // unwrapped because dropping one turn from ph would move ph * 1.5 by half a turn.
        return sine(ph) * decay(t, 0.04f) + sine(ph * 1.5) * decay(t, 0.015f) * 0.4f;
    });
}

Wave fallingLetter() {
    Noise n(5);
    Svf f;
    double ph = 0;
    return render(0.07f, [&](float t, int) {
        ph += (160 - 600 * t) / kRate;
        float thud = sine(ph) * decay(t, 0.07f);
        float click = f.lp(n.next(), 2500) * decay(t, 0.012f);
        return thud + click * 1.5f;
    });
}

// Inharmonic partials with fast decays: struck metal.
Wave metal(float seconds, float base, uint32_t seed, float ring) {
    Noise n(seed);
    Svf f;
    const float ratios[] = {1.0f, 2.27f, 3.46f, 5.03f, 6.71f};
    double ph[5] = {0};
    return render(seconds, [&](float t, int) {
        float s = 0;
        // Higher partials start quieter and die sooner: with a ring of 0.25 s, the fifth (k = 4)
        // starts at 1 / 2.6 and lasts about 0.07 s. The bound 5 must match the sizes of ratios and
        // ph.
        for (int k = 0; k < 5; ++k) {
            ph[k] += base * ratios[k] / kRate;
            s += sine(ph[k]) * decay(t, ring / (1 + k * 0.6f)) / (1 + k * 0.4f);
        }
        return s + f.bp(n.next(), base * 3, 1.2f) * decay(t, 0.03f) * 2;
    });
}

Wave coin() {
    double ph = 0;
    return render(0.45f, [&](float t, int) {
        // Two notes on one running phase: the pitch jumps at 0.075 s but the wave does not break.
        // The envelope is unbroken there too, since decay() starts from 1.
        double f = t < 0.075f ? 987.8 : 1318.5;
        ph += f / kRate;
        float env = t < 0.075f ? 1.0f : decay(t - 0.075f, 0.37f);
        return (polyBlepSquare(ph - std::floor(ph), f / kRate) * 0.35f + sine(ph) * 0.65f) * env;
    });
}

// An arpeggio of sine bells, each note `step` seconds after the last.
Wave bells(const std::vector<float>& notes, float step, float ring, float seconds) {
    std::vector<double> ph(notes.size(), 0);
    return render(seconds, [&](float t, int) {
        float s = 0;
        for (size_t k = 0; k < notes.size(); ++k) {
            float tt = t - step * k;
            // A note's phase stands still until its start, so it enters close to zero even though
            // its envelope opens at full level.
            if (tt < 0) continue;
            ph[k] += notes[k] / kRate;
            s += (sine(ph[k]) + 0.25f * sine(ph[k] * 2) + 0.1f * sine(ph[k] * 3)) * decay(tt, ring);
        }
        return s;
    });
}

Wave yummy() {  // two quick "nom" syllables: a buzzy voice through a moving formant
    double ph = 0;
    Svf f1, f2;
    return render(0.42f, [&](float t, int) {
        // The second syllable's clock starts at 0.2 s. From 0.18 to 0.2 s syl is negative and
        // gate() returns 0, which leaves a gap between the two.
        float syl = t < 0.18f ? t : t - 0.2f;
        float env = t < 0.18f ? gate(syl, 0.02f, 0.12f, 0.05f) : gate(syl, 0.02f, 0.14f, 0.07f);
        double pitch = (t < 0.18f ? 260 : 220) * (1 + 0.06 * std::sin(syl * 40));
        ph += pitch / kRate;
        float src = polyBlepSaw(ph - std::floor(ph), pitch / kRate);
        // The formant opens from 400 to 1300 Hz at 0.08 s and closes by 0.16 s; min() then holds
        // it at 400 instead of letting the sine go negative.
        float form = 400 + 900 * std::sin(std::min(syl / 0.16f, 1.0f) * (float)kPi);
        return (f1.bp(src, form, 4) * 1.2f + f2.bp(src, form * 2.6f, 5) * 0.6f) * env;
    });
}

Wave propeller() {  // a whirr spinning up
    Noise n(9);
    Svf f;
    double ph = 0, chop = 0;
    return render(0.75f, [&](float t, int) {
        double rate = 18 + 50 * t;
        // The chopping rate climbs from 18 to 55.5 turns per second, and blade swings the level
        // between 0 and 1 on each turn.
        chop += rate / kRate;
        ph += (140 + 260 * t) / kRate;
        float blade = 0.5f + 0.5f * std::cos(2 * kPi * chop);
        float s = f.bp(n.next(), 700 + 1200 * t, 1.5f) * 2.0f + sine(ph) * 0.5f;
        return s * blade * gate(t, 0.05f, 0.55f, 0.2f);
    });
}

Wave zap(float f0, float f1, float seconds, float ringRatio) {
    double ph = 0, rm = 0;
    Svf flt;
    return render(seconds, [&](float t, int) {
        // Equal times give equal pitch ratios: from 180 to 2200 Hz the midpoint is about 629 Hz,
        // not 1190. Both ends must be above zero.
        double f = f0 * std::pow(f1 / f0, t / seconds);
        ph += f / kRate;
        rm += f * ringRatio / kRate;
        float s = polyBlepSaw(ph - std::floor(ph), f / kRate) * (0.6f + 0.4f * sine(rm));
        return flt.lp(s, 3000 + (float)f * 2, 1.5f) * gate(t, 0.01f, seconds * 0.5f, seconds * 0.45f);
    });
}

Wave shield() {  // a bright shimmering chord that swells
    double ph[4] = {0};
    const float freq[4] = {659.3f, 830.6f, 987.8f, 1318.5f};
    return render(0.8f, [&](float t, int) {
        float s = 0;
        for (int k = 0; k < 4; ++k) {
            // Each note has a 6 Hz vibrato of 0.4 %, shifted by k, and its own tremolo of 9 to 12
            // Hz, so the notes drift in and out of step.
            ph[k] += freq[k] * (1 + 0.004 * std::sin(2 * kPi * 6 * t + k)) / kRate;
            s += sine(ph[k]) * (0.6f + 0.4f * std::sin(2 * (float)kPi * (9 + k) * t));
        }
        return s * gate(t, 0.08f, 0.35f, 0.37f);
    });
}

Wave sweep(float f0, float f1, float seconds, uint32_t seed) {  // zoom out / in
    double ph = 0;
    Noise n(seed);
    Svf f;
    return render(seconds, [&](float t, int) {
        double fr = f0 * std::pow(f1 / f0, t / seconds);
        ph += fr / kRate;
        // The noise band sits an octave above the tone, so the whoosh follows the sweep in either
        // direction.
        float whoosh = f.bp(n.next(), (float)fr * 2, 2.0f);
        return (sine(ph) * 0.6f + sine(ph * 2) * 0.15f + whoosh * 0.8f) * gate(t, 0.05f, seconds * 0.55f, seconds * 0.4f);
    });
}

Wave gravity() {  // a wobbling warp that sinks
    double ph = 0;
    return render(0.75f, [&](float t, int) {
        double fr = 420 * std::pow(0.45, t / 0.75) * (1 + 0.12 * std::sin(2 * kPi * 9 * t));
        ph += fr / kRate;
        // The partials sit just off whole multiples, so the wave's shape keeps drifting.
        return (sine(ph) + 0.4f * sine(ph * 2.01) + 0.2f * sine(ph * 3.02)) * gate(t, 0.02f, 0.45f, 0.28f);
    });
}

Wave levelComplete() {  // a short fanfare: rising arpeggio into a held major chord
    const float notes[] = {523.3f, 659.3f, 784.0f, 1046.5f};
    double ph[4][3] = {{0}};
    Svf f;
    return render(1.7f, [&](float t, int) {
        float s = 0;
        for (int k = 0; k < 4; ++k) {
            float start = 0.11f * k;
            float tt = t - start;
            if (tt < 0) continue;
            // gate() counts from the note's own start, so 0.9 - start lets the first three notes
            // go together at 0.9 s. The top note starts at 0.33 s, holds until 1.33 s and is
            // silent at 1.68 s, just inside the 1.7 s.
            float env = (k < 3 ? gate(tt, 0.01f, 0.9f - start, 0.5f) : gate(tt, 0.01f, 1.0f, 0.35f)) * (0.8f + 0.2f * decay(tt, 0.3f));
            for (int d = 0; d < 3; ++d) {
                double fr = notes[k] * (1 + (d - 1) * 0.003);
                ph[k][d] += fr / kRate;
                s += polyBlepSaw(ph[k][d] - std::floor(ph[k][d]), fr / kRate) * env * 0.3f;
            }
        }
        return f.lp(s, 4200, 0.8f);
    });
}

Wave explosion() {
    Noise n(21);
    Svf f, g;
    double ph = 0;
    return render(1.6f, [&](float t, int) {
        float cutoff = 200 + 5000 * decay(t, 0.5f);
        float body = f.lp(n.next(), cutoff, 0.8f) * decay(t, 1.5f);
        ph += (70 - 30 * t) / kRate;
        float thump = sine(ph) * decay(t, 0.5f);
        // Draws from the same noise as the body but needs its own filter, because an Svf carries
        // state from sample to sample.
        float crackle = g.hp(n.next(), 3000) * decay(t, 0.12f) * 0.5f;
        return body * 1.6f + thump * 1.2f + crackle;
    });
}

// Variants differ in pitch and grit, so repeated knocks do not sound alike.
Wave hit(float pitch, uint32_t seed) {
    Noise n(seed);
    Svf f;
    double ph = 0;
    return render(0.22f, [&](float t, int) {
        // At pitch 1 the thump drops from 110 to 55 Hz within the 0.22 s. Past 0.44 s the
        // frequency would turn negative, so a longer sound needs a gentler slope.
        ph += (110 - 250 * t) * pitch / kRate;
        return sine(ph) * decay(t, 0.18f) + f.lp(n.next(), 1800 * pitch) * decay(t, 0.05f) * 1.5f;
    });
}

// Loops: every periodic part completes whole cycles in the loop's length and
// the noise is filtered around the loop, so the end runs into the start.
Wave tetherix() {
    // With a loop of exactly one second, a periodic part fits when its frequency is a whole number
    // of hertz, as 110 * h, 220, 2, 3 and 5 are here.
    const int N = kRate;  // one second
    Wave w(N);
    Noise n(41);
    Wave crackle(N);
    for (float& s : crackle) s = n.next();
    loopLowpass(crackle, 3000, 0.7f);
    for (int i = 0; i < N; ++i) {
        double t = (double)i / kRate;
        double s = 0;
        // A 110 Hz buzz rich in harmonics, the odd ones stronger: an electric hum.
        for (int h = 1; h <= 30; ++h) {
            double amp = (h % 2 ? 1.0 : 0.5) / h;
            s += amp * std::sin(2 * kPi * 110 * h * t);
        }
        s += 0.35 * std::sin(2 * kPi * 220 * t + 0.5 * std::sin(2 * kPi * 3 * t));
        double wobble = 1 + 0.12 * std::sin(2 * kPi * 5 * t) + 0.06 * std::sin(2 * kPi * 2 * t);
        w[i] = (float)(s * wobble) + crackle[i] * 0.25f;
    }
    return w;
}

Wave propulsion() {
    const int N = kRate;
    Wave roar(N);
    Noise n(51);
    for (float& s : roar) s = n.next();
    loopLowpass(roar, 900, 0.9f);
    Wave hiss(N);
    // Continues the same noise stream, so the hiss is not a copy of the roar.
    for (float& s : hiss) s = n.next();
    loopLowpass(hiss, 5000, 0.7f);
    Wave w(N);
    for (int i = 0; i < N; ++i) {
        double t = (double)i / kRate;
        double rumble = 0.5 * std::sin(2 * kPi * 55 * t) + 0.25 * std::sin(2 * kPi * 110 * t);
        double flutter = 1 + 0.15 * std::sin(2 * kPi * 12 * t);
        w[i] = (float)((roar[i] * 2.5 + hiss[i] * 0.3 + rumble * 0.5) * flutter);
    }
    return w;
}

}  // namespace

// Renders every sound into memory, then finishes and writes them one by one. A failed write does
// not stop the rest; the result is true only if all succeeded. `root` must already exist, as mkdir
// makes one level at a time.
bool makeSounds(const std::string& root) {
    std::string base = root + "/media";
    mkdir(base.c_str(), 0755);
    base += "/sounds";
    mkdir(base.c_str(), 0755);
    mkdir((base + "/normal").c_str(), 0755);
    struct Item {
        const char* file;
        Wave wave;
        bool loop;
    };
    std::vector<Item> items = {
        {"menu_move1.wav", menuMove(), false},
        {"menu_enter1.wav", menuEnter(), false},
        {"level_menu_move1.wav", levelMenuMove(), false},
        {"falling_letter1.wav", fallingLetter(), false},
        {"shippart1.wav", metal(0.3f, 430, 61, 0.25f), false},
        {"shippart2.wav", metal(0.3f, 520, 62, 0.22f), false},
        {"shippart3.wav", metal(0.3f, 365, 63, 0.28f), false},
        {"normal/coin1.wav", coin(), false},
        {"normal/health1.wav", bells({523.3f, 659.3f, 784.0f, 1046.5f, 1318.5f}, 0.06f, 0.5f, 0.85f), false},
        {"normal/yummy1.wav", yummy(), false},
        {"normal/propeller1.wav", propeller(), false},
        {"normal/ultralong1.wav", zap(180, 2200, 0.6f, 0.51f), false},
        {"normal/shield1.wav", shield(), false},
        {"normal/zoomout1.wav", sweep(1400, 260, 0.6f, 71), false},
        {"normal/gravity1.wav", gravity(), false},
        {"normal/zoomin1.wav", sweep(260, 1400, 0.6f, 72), false},
        {"normal/levelcomplete1.wav", levelComplete(), false},
        {"normal/explosion1.wav", explosion(), false},
        {"normal/tetherix1.wav", tetherix(), true},
        {"normal/hit1.wav", hit(1.0f, 31), false},
        {"normal/hit2.wav", hit(0.85f, 32), false},
        {"normal/hit3.wav", hit(1.2f, 33), false},
        {"normal/propulsion1.wav", propulsion(), true},
    };
    bool ok = true;
    for (Item& it : items) {
        // Loops skip the fades, which would sound as a dip at each repeat. Fading comes before
        // scaling, so a peak inside a fade cannot leave the sound below full level.
        if (!it.loop) softEnds(it.wave);
        normalise(it.wave);
        ok &= writeWav(base + "/" + it.file, it.wave, 1);
    }
    return ok;
}
