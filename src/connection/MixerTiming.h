#pragma once
// The Mixer's fixed times, apart from the Mixer: what makes a mixer with
// times of its own (the tests' fixtures) needs no more.

// Every fixed time of the mixer, in milliseconds.
struct MixerTiming {
    int holdMs = 500;            // echo hold after a write
    int refreshFirstMs = 250;    // first re-read after `fire`
    int refreshSecondMs = 1200;  // second re-read after `fire`
    int secondWaveMs = 600;      // read-out: second wave after the first
    int thirdWaveMs = 1000;      // read-out: marked complete after the second
    int pollMs = 2500;           // status poll interval
    int meterMs = 200;           // meter request interval
    int cameraRereadMs = 800;    // re-read of a camera entry
};
