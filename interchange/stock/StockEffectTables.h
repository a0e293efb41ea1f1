#pragma once
// Constant parameter tables of the stock effects and the FM synthesizer. Rows
// are in id order; the row position is the id except in the TrioSynth's table.

#include "interchange/stock/ParameterInfo.h"

extern const ParameterInfo stockCompressorParams[20];   // "VCMP"
extern const ParameterInfo stockGateParams[19];         // "VGAT"
extern const ParameterInfo stockLimiterParams[10];      // "VTML"
extern const ParameterInfo stockDelayParams[15];        // "MVDL"
extern const ParameterInfo stockReverbParams[27];       // "MVVR", dense
extern const ParameterInfo stockSaturationParams[7];    // "MVSA"
extern const ParameterInfo stockPhaserParams[10];       // "MVPH"
extern const ParameterInfo stockChorusParams[11];       // "MVCH"
extern const ParameterInfo stockFilterParams[19];       // "MVFL"
extern const ParameterInfo stockBitcrushParams[9];      // "MVBC"
extern const ParameterInfo stockAmpParams[11];          // "MVGA"
extern const ParameterInfo stockPitchShifterParams[6];  // "MVPS"
extern const ParameterInfo stockTrioSynthParams[34];    // ids 0-5, 8-13, 16-21, 32-47
extern const ParameterInfo stockFmParams[9];
