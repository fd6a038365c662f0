/*
 * Holds the strings that name a parameter both in a request to the switcher and in the mixer's
 * state. The read-out in Mixer puts a constant into a Cmd, and readers such as MixerFace::count
 * look the value up with the same constant, so the two sides meet only while they share one
 * spelling. An indexed parameter has a single constant; the index is passed as an argument in a
 * request and joined on by key() for a lookup. Id ends with the pointer table `all`, which has to
 * grow together with its constants, while Command has no such table.
 */
#pragma once
// The parameter ids of the catalog as constants, so that a misspelt id is a
// compile error instead of a read that finds nothing. One constant per id
// the catalog declares (Catalog.cpp); a test checks that both lists agree.
// Generated from the catalog; add an id here when the catalog gains one.

#include <QString>

namespace Id {
// The text, not the C++ name, is what goes into a Cmd and into state keys. Renaming a constant is
// caught by the compiler; a changed text is not, and reads under it would simply find nothing. As
// inline variables the constants are one object for all sources that include them, which also
// keeps the addresses in `all` unique.
inline const QString lumaFillSource = QStringLiteral("lumaFillSource");
inline const QString lumaKeySource = QStringLiteral("lumaKeySource");
inline const QString lumaPreMultipliedKey = QStringLiteral("lumaPreMultipliedKey");
inline const QString lumaClip = QStringLiteral("lumaClip");
inline const QString lumaGain = QStringLiteral("lumaGain");
inline const QString lumaInvert = QStringLiteral("lumaInvert");
// The chroma group has a fill source but no key source, unlike luma and dsk. Code that builds ids
// from a prefix cannot assume the same set for every keyer.
inline const QString chromaFillSource = QStringLiteral("chromaFillSource");
inline const QString chromaSMPXPosition = QStringLiteral("chromaSMPXPosition");
inline const QString chromaSMPYPosition = QStringLiteral("chromaSMPYPosition");
inline const QString chromaSample = QStringLiteral("chromaSample");
inline const QString chromaForeground = QStringLiteral("chromaForeground");
inline const QString chromaBackground = QStringLiteral("chromaBackground");
inline const QString chromaKeyEdge = QStringLiteral("chromaKeyEdge");
inline const QString patternFillSource = QStringLiteral("patternFillSource");
// Easily confused with transitionWipePatternIndex, which has the words in another order. The
// matching lists differ in the same way: patternWipeList here, transitionWipePatternList there.
inline const QString patternWipeIndex = QStringLiteral("patternWipeIndex");
inline const QString patternWipeSize = QStringLiteral("patternWipeSize");
inline const QString pipFillSource = QStringLiteral("pipFillSource");
// Size and position of pip are declared here, apart from the resize groups of luma, chroma,
// pattern and dsk further down, and there is no pipResize to go with them.
inline const QString pipSize = QStringLiteral("pipSize");
inline const QString pipXPosition = QStringLiteral("pipXPosition");
inline const QString pipYPosition = QStringLiteral("pipYPosition");
inline const QString pipBorderEnable = QStringLiteral("pipBorderEnable");
inline const QString pipBorderWidth = QStringLiteral("pipBorderWidth");
// The three pip border colours carry "Color" in their ids; the window borders are spelled without
// it, as in multiSourceWindowBorderHue.
inline const QString pipBorderColorHue = QStringLiteral("pipBorderColorHue");
inline const QString pipBorderColorSaturation = QStringLiteral("pipBorderColorSaturation");
inline const QString pipBorderColorBrightness = QStringLiteral("pipBorderColorBrightness");
inline const QString dskFillSource = QStringLiteral("dskFillSource");
inline const QString dskKeySource = QStringLiteral("dskKeySource");
inline const QString dskPreMultipliedKey = QStringLiteral("dskPreMultipliedKey");
inline const QString dskClip = QStringLiteral("dskClip");
inline const QString dskGain = QStringLiteral("dskGain");
inline const QString dskInvert = QStringLiteral("dskInvert");
inline const QString dskRate = QStringLiteral("dskRate");
// Mix, dip and wipe each have a rate of their own, so a change of transitionStyle does not carry a
// rate over from one id to another.
inline const QString transitionMixRate = QStringLiteral("transitionMixRate");
inline const QString transitionDipRate = QStringLiteral("transitionDipRate");
inline const QString transitionDipFillSource = QStringLiteral("transitionDipFillSource");
inline const QString transitionWipeRate = QStringLiteral("transitionWipeRate");
inline const QString transitionWipePatternIndex = QStringLiteral("transitionWipePatternIndex");
inline const QString transitionWipeDirection = QStringLiteral("transitionWipeDirection");
inline const QString transitionWipeXPosition = QStringLiteral("transitionWipeXPosition");
inline const QString transitionWipeYPosition = QStringLiteral("transitionWipeYPosition");
inline const QString transitionWipeSymmetry = QStringLiteral("transitionWipeSymmetry");
inline const QString transitionWipeSoftness = QStringLiteral("transitionWipeSoftness");
inline const QString transitionWipeBorder = QStringLiteral("transitionWipeBorder");
inline const QString transitionWipeFillSource = QStringLiteral("transitionWipeFillSource");
// The rate and `ftbAfv` are parameters. The state is read through ftbStatus in the poll, and the
// action itself is Command::ftb.
inline const QString ftbRate = QStringLiteral("ftbRate");
inline const QString ftbAfv = QStringLiteral("ftbAfv");
inline const QString colorHue = QStringLiteral("colorHue");
inline const QString colorSaturation = QStringLiteral("colorSaturation");
inline const QString colorBrightness = QStringLiteral("colorBrightness");
// How many windows are read is decided by multiSourceWindowCount, with 4 assumed until it is known
// and 8 as the upper bound.
inline const QString multiSourceWindowEnable = QStringLiteral("multiSourceWindowEnable");
inline const QString multiSourceWindowSource = QStringLiteral("multiSourceWindowSource");
inline const QString multiSourceWindowXPosition = QStringLiteral("multiSourceWindowXPosition");
inline const QString multiSourceWindowYPosition = QStringLiteral("multiSourceWindowYPosition");
inline const QString multiSourceWindowSize = QStringLiteral("multiSourceWindowSize");
inline const QString multiSourceWindowCropLeft = QStringLiteral("multiSourceWindowCropLeft");
inline const QString multiSourceWindowCropRight = QStringLiteral("multiSourceWindowCropRight");
inline const QString multiSourceWindowCropTop = QStringLiteral("multiSourceWindowCropTop");
inline const QString multiSourceWindowCropBottom = QStringLiteral("multiSourceWindowCropBottom");
inline const QString multiSourceWindowBorderWidth = QStringLiteral("multiSourceWindowBorderWidth");
inline const QString multiSourceWindowBorderHue = QStringLiteral("multiSourceWindowBorderHue");
inline const QString multiSourceWindowBorderSaturation = QStringLiteral("multiSourceWindowBorderSaturation");
inline const QString multiSourceWindowBorderBrightness = QStringLiteral("multiSourceWindowBorderBrightness");
// Spelled without "Window", as is the next one; the per-window source is multiSourceWindowSource.
inline const QString multiSourceFillSource = QStringLiteral("multiSourceFillSource");
inline const QString multiSourcePlaceIn = QStringLiteral("multiSourcePlaceIn");
// An id that the catalog puts into the audio scope is read at the source ids from
// audioMixerInputSourceList, not at positions 0 to n-1. A lookup therefore needs the source id as
// its index.
inline const QString audioMixerEnable = QStringLiteral("audioMixerEnable");
inline const QString audioMixerFader = QStringLiteral("audioMixerFader");
inline const QString audioMixerPanning = QStringLiteral("audioMixerPanning");
inline const QString audioMixerEffectEnable = QStringLiteral("audioMixerEffectEnable");
inline const QString audioMixerHPFEnable = QStringLiteral("audioMixerHPFEnable");
inline const QString audioMixerNoiseGateEnable = QStringLiteral("audioMixerNoiseGateEnable");
inline const QString audioMixerCompressorEnable = QStringLiteral("audioMixerCompressorEnable");
inline const QString audioMixerEQEnable = QStringLiteral("audioMixerEQEnable");
inline const QString audioMixerLimiterEnable = QStringLiteral("audioMixerLimiterEnable");
inline const QString audioMixerMicType = QStringLiteral("audioMixerMicType");
inline const QString audioMixerInput = QStringLiteral("audioMixerInput");
inline const QString audioMixerDelay = QStringLiteral("audioMixerDelay");
// A separate id from liveStreamOutputStatus, which the poll reads and liveStates reports. Writing
// one does not by itself change the stored value of the other.
inline const QString liveStreamOutputEnable = QStringLiteral("liveStreamOutputEnable");
inline const QString liveStreamOutputServiceName = QStringLiteral("liveStreamOutputServiceName");
inline const QString liveStreamOutputUrl = QStringLiteral("liveStreamOutputUrl");
inline const QString liveStreamOutputKey = QStringLiteral("liveStreamOutputKey");
inline const QString recordFormat = QStringLiteral("recordFormat");
inline const QString recordBitrate = QStringLiteral("recordBitrate");
inline const QString playbackMode = QStringLiteral("playbackMode");
inline const QString playbackRepeat = QStringLiteral("playbackRepeat");
inline const QString playbackCutLogic = QStringLiteral("playbackCutLogic");
inline const QString outFormat = QStringLiteral("outFormat");
inline const QString multiViewLayout = QStringLiteral("multiViewLayout");
inline const QString liveStreamOutputBitrate = QStringLiteral("liveStreamOutputBitrate");
inline const QString audioMixerSwitchType = QStringLiteral("audioMixerSwitchType");
inline const QString autoSwitchingEnable = QStringLiteral("autoSwitchingEnable");
inline const QString previewTransition = QStringLiteral("previewTransition");
inline const QString transitionStyle = QStringLiteral("transitionStyle");
// Differs from recordISOChannelList only in the ending. The list supplies the indices of the iso
// scope; mixing the two up would compile and read the wrong value.
inline const QString recordISOChannel = QStringLiteral("recordISOChannel");
// Three ids share this stem. Only outSourceList supplies the indices of the output scope;
// outSource and outSourceRange do not make any index known.
inline const QString outSource = QStringLiteral("outSource");
// None of the source lists in this run is among the ids that make indices known, so a change in
// one of them does not lead to further reads by readNewIndices.
inline const QString lumaFillSourceList = QStringLiteral("lumaFillSourceList");
inline const QString lumaKeySourceList = QStringLiteral("lumaKeySourceList");
inline const QString chromaFillSourceList = QStringLiteral("chromaFillSourceList");
inline const QString patternFillSourceList = QStringLiteral("patternFillSourceList");
inline const QString pipFillSourceList = QStringLiteral("pipFillSourceList");
inline const QString dskFillSourceList = QStringLiteral("dskFillSourceList");
inline const QString dskKeySourceList = QStringLiteral("dskKeySourceList");
inline const QString transitionDipFillSourceList = QStringLiteral("transitionDipFillSourceList");
inline const QString transitionWipeFillSourceList = QStringLiteral("transitionWipeFillSourceList");
inline const QString multiSourceWindowSourceList = QStringLiteral("multiSourceWindowSourceList");
inline const QString multiSourceFillSourceList = QStringLiteral("multiSourceFillSourceList");
// Permitted values are spelled with either "Range" or "List" at the end, and the ending cannot be
// derived from the base id: playbackMode has a range, outFormat has a list.
inline const QString playbackModeRange = QStringLiteral("playbackModeRange");
inline const QString outFormatList = QStringLiteral("outFormatList");
inline const QString outSourceRange = QStringLiteral("outSourceRange");
// Five mask ids follow for each of luma, chroma, pattern, pip and dsk, with the same endings
// throughout. A change to one group usually has to be repeated in the other four and in `all`.
inline const QString lumaMaskEnable = QStringLiteral("lumaMaskEnable");
inline const QString lumaMaskHStart = QStringLiteral("lumaMaskHStart");
inline const QString lumaMaskHEnd = QStringLiteral("lumaMaskHEnd");
inline const QString lumaMaskVStart = QStringLiteral("lumaMaskVStart");
inline const QString lumaMaskVEnd = QStringLiteral("lumaMaskVEnd");
inline const QString chromaMaskEnable = QStringLiteral("chromaMaskEnable");
inline const QString chromaMaskHStart = QStringLiteral("chromaMaskHStart");
inline const QString chromaMaskHEnd = QStringLiteral("chromaMaskHEnd");
inline const QString chromaMaskVStart = QStringLiteral("chromaMaskVStart");
inline const QString chromaMaskVEnd = QStringLiteral("chromaMaskVEnd");
inline const QString patternMaskEnable = QStringLiteral("patternMaskEnable");
inline const QString patternMaskHStart = QStringLiteral("patternMaskHStart");
inline const QString patternMaskHEnd = QStringLiteral("patternMaskHEnd");
inline const QString patternMaskVStart = QStringLiteral("patternMaskVStart");
inline const QString patternMaskVEnd = QStringLiteral("patternMaskVEnd");
inline const QString pipMaskEnable = QStringLiteral("pipMaskEnable");
inline const QString pipMaskHStart = QStringLiteral("pipMaskHStart");
inline const QString pipMaskHEnd = QStringLiteral("pipMaskHEnd");
inline const QString pipMaskVStart = QStringLiteral("pipMaskVStart");
inline const QString pipMaskVEnd = QStringLiteral("pipMaskVEnd");
inline const QString dskMaskEnable = QStringLiteral("dskMaskEnable");
inline const QString dskMaskHStart = QStringLiteral("dskMaskHStart");
inline const QString dskMaskHEnd = QStringLiteral("dskMaskHEnd");
inline const QString dskMaskVStart = QStringLiteral("dskMaskVStart");
inline const QString dskMaskVEnd = QStringLiteral("dskMaskVEnd");
// Four ids each for luma, chroma, pattern and dsk. Pip is left out because its size and position
// are declared with its other ids above.
inline const QString lumaResize = QStringLiteral("lumaResize");
inline const QString lumaSize = QStringLiteral("lumaSize");
inline const QString lumaXPosition = QStringLiteral("lumaXPosition");
inline const QString lumaYPosition = QStringLiteral("lumaYPosition");
inline const QString chromaResize = QStringLiteral("chromaResize");
inline const QString chromaSize = QStringLiteral("chromaSize");
inline const QString chromaXPosition = QStringLiteral("chromaXPosition");
inline const QString chromaYPosition = QStringLiteral("chromaYPosition");
inline const QString patternResize = QStringLiteral("patternResize");
inline const QString patternSize = QStringLiteral("patternSize");
inline const QString patternXPosition = QStringLiteral("patternXPosition");
inline const QString patternYPosition = QStringLiteral("patternYPosition");
inline const QString dskResize = QStringLiteral("dskResize");
inline const QString dskSize = QStringLiteral("dskSize");
inline const QString dskXPosition = QStringLiteral("dskXPosition");
inline const QString dskYPosition = QStringLiteral("dskYPosition");
// Source of MixerFace::deviceTitle, which puts a fixed title in its place while the name is
// missing or empty.
inline const QString deviceName = QStringLiteral("deviceName");
inline const QString deviceType = QStringLiteral("deviceType");
// A very general name, like `still`, `browser` or `all`. Keep these qualified with Id::, since
// pulling the whole namespace in invites clashes.
inline const QString version = QStringLiteral("version");
inline const QString buildInfo = QStringLiteral("buildInfo");
inline const QString deviceId = QStringLiteral("deviceId");
// Gives the inputs in the switcher's order; MixerFace::inputs then applies the button map. Without
// a usable list, inputs 1 to 8 are assumed.
inline const QString inputList = QStringLiteral("inputList");
// Sets the size of the key scope through its first value: 4 is assumed while it is missing, at
// most 8 are used. A value of 3 gives the indices 0, 1 and 2.
inline const QString keyCount = QStringLiteral("keyCount");
// Works like keyCount for the dsk scope, with 2 assumed and at most 4 used.
inline const QString dskCount = QStringLiteral("dskCount");
// Decides the player scope, 2 by default and at most 4, and with it how many playFileName,
// playList and playStatus reads are sent.
inline const QString playCount = QStringLiteral("playCount");
inline const QString multiSourceWindowCount = QStringLiteral("multiSourceWindowCount");
// Feeds two scopes at once: audio takes the distinct source ids, mic takes those from 1301 to
// 1399. An id this list has not named is not read in either scope.
inline const QString audioMixerInputSourceList = QStringLiteral("audioMixerInputSourceList");
inline const QString recordISOChannelList = QStringLiteral("recordISOChannelList");
// Supplies the output scope. The list audioMixerOutSourceList below looks alike but does not make
// any indices known.
inline const QString outSourceList = QStringLiteral("outSourceList");
inline const QString audioMixerOutSourceList = QStringLiteral("audioMixerOutSourceList");
// This and the next three ids are read again with every status poll, every 2500 ms by default.
inline const QString pgmIndex = QStringLiteral("pgmIndex");
inline const QString pvwIndex = QStringLiteral("pvwIndex");
inline const QString transitionStatus = QStringLiteral("transitionStatus");
inline const QString ftbStatus = QStringLiteral("ftbStatus");
inline const QString patternWipeList = QStringLiteral("patternWipeList");
inline const QString transitionWipePatternList = QStringLiteral("transitionWipePatternList");
inline const QString audioMixerHeadphoneSourceList = QStringLiteral("audioMixerHeadphoneSourceList");
inline const QString audioMixerOutSourceRange = QStringLiteral("audioMixerOutSourceRange");
// MixerFace::recording counts any non-zero number as recording; a missing or unreadable value
// counts as not recording.
inline const QString recordStatus = QStringLiteral("recordStatus");
inline const QString recordDuration = QStringLiteral("recordDuration");
inline const QString recordFree = QStringLiteral("recordFree");
// Begins with capitals, unlike the other ids, and lookups distinguish case, so the spelling has to
// stay exactly as it is.
inline const QString ISORecordFree = QStringLiteral("ISORecordFree");
// MixerFace::macros finds its entries by the literal prefix "macroInfos#", not through this
// constant. A new spelling has to be carried over there by hand, as the compiler does not link the
// two.
inline const QString macroInfos = QStringLiteral("macroInfos");
inline const QString liveStreamOutputProfile = QStringLiteral("liveStreamOutputProfile");
inline const QString keyEnable = QStringLiteral("keyEnable");
inline const QString keyType = QStringLiteral("keyType");
// Polled for every index of the key scope, while keyEnable is not part of the poll. dskOnAir and
// dskEnable relate in the same way.
inline const QString keyOnAir = QStringLiteral("keyOnAir");
inline const QString dskEnable = QStringLiteral("dskEnable");
inline const QString dskOnAir = QStringLiteral("dskOnAir");
// Read for the stream indices 0, 1 and 2. In liveStates a missing answer looks the same as a
// status of 0.
inline const QString liveStreamOutputStatus = QStringLiteral("liveStreamOutputStatus");
// Polled per player, so a change on the device shows up after one poll interval at the latest plus
// the time of the answer.
inline const QString playStatus = QStringLiteral("playStatus");
inline const QString mediaPlayer = QStringLiteral("mediaPlayer");
inline const QString audioMixerMicTypeList = QStringLiteral("audioMixerMicTypeList");
inline const QString audioMixerOutSource = QStringLiteral("audioMixerOutSource");
// Without the final "s" this is a different id: its keys do not match the prefix "macroInfos#" and
// are ignored by MixerFace::macros.
inline const QString macroInfo = QStringLiteral("macroInfo");
// Looked up with the macro's number as index, despite the name. The first value, taken as a bool,
// becomes the running flag of that macro.
inline const QString macroRunIndex = QStringLiteral("macroRunIndex");
inline const QString macroRecordIndex = QStringLiteral("macroRecordIndex");
// The second wave reads the indices 0 to 31, a fixed number that does not depend on any reported
// count.
inline const QString still = QStringLiteral("still");
inline const QString browser = QStringLiteral("browser");
// Requested by hand in the second wave at index 2301, which is a source id and not a position.
inline const QString audioMixerHeadphone = QStringLiteral("audioMixerHeadphone");
inline const QString playPause = QStringLiteral("playPause");
inline const QString playProgress = QStringLiteral("playProgress");
// This id and playList are added by hand for each player, in secondWave and again in indexedReads.
// Both places have to agree, or a player that becomes known later lacks its values.
inline const QString playFileName = QStringLiteral("playFileName");
inline const QString playList = QStringLiteral("playList");
inline const QString playGroups = QStringLiteral("playGroups");
// Read at the fixed indices 0 to 6 in the second wave.
inline const QString ptzInfo = QStringLiteral("ptzInfo");
inline const QString ptzPreset = QStringLiteral("ptzPreset");
inline const QString auxType = QStringLiteral("auxType");
inline const QString ndiSource = QStringLiteral("ndiSource");
inline const QString rtmpPullInputUrl = QStringLiteral("rtmpPullInputUrl");
inline const QString rtmpPullInputKey = QStringLiteral("rtmpPullInputKey");
// The listener has a port only, while the caller has an address, a port and a stream id. The two
// ports are separate ids and must not be swapped.
inline const QString srtListenerInputPort = QStringLiteral("srtListenerInputPort");
inline const QString srtCallerInputIpAddress = QStringLiteral("srtCallerInputIpAddress");
inline const QString srtCallerInputPort = QStringLiteral("srtCallerInputPort");
inline const QString srtCallerInputStreamId = QStringLiteral("srtCallerInputStreamId");
inline const QString inputExternalPortType = QStringLiteral("inputExternalPortType");
inline const QString hdmiScalingSize = QStringLiteral("hdmiScalingSize");
inline const QString hdmiScalingXPosition = QStringLiteral("hdmiScalingXPosition");
inline const QString hdmiScalingYPosition = QStringLiteral("hdmiScalingYPosition");
inline const QString hdmiScalingEdit = QStringLiteral("hdmiScalingEdit");
// The last two ids give the ranges for auxType and inputExternalPortType. A new constant added
// after them belongs at the same place in `all`.
inline const QString auxTypeRange = QStringLiteral("auxTypeRange");
inline const QString inputExternalPortTypeRange = QStringLiteral("inputExternalPortTypeRange");

// Every constant above, in the same order.
inline const QString* const all[] = {
    &lumaFillSource,
    &lumaKeySource,
    &lumaPreMultipliedKey,
    &lumaClip,
    &lumaGain,
    &lumaInvert,
    &chromaFillSource,
    &chromaSMPXPosition,
    &chromaSMPYPosition,
    &chromaSample,
    &chromaForeground,
    &chromaBackground,
    &chromaKeyEdge,
    &patternFillSource,
    &patternWipeIndex,
    &patternWipeSize,
    &pipFillSource,
    &pipSize,
    &pipXPosition,
    &pipYPosition,
    &pipBorderEnable,
    &pipBorderWidth,
    &pipBorderColorHue,
    &pipBorderColorSaturation,
    &pipBorderColorBrightness,
    &dskFillSource,
    &dskKeySource,
    &dskPreMultipliedKey,
    &dskClip,
    &dskGain,
    &dskInvert,
    &dskRate,
    &transitionMixRate,
    &transitionDipRate,
    &transitionDipFillSource,
    &transitionWipeRate,
    &transitionWipePatternIndex,
    &transitionWipeDirection,
    &transitionWipeXPosition,
    &transitionWipeYPosition,
    &transitionWipeSymmetry,
    &transitionWipeSoftness,
    &transitionWipeBorder,
    &transitionWipeFillSource,
    &ftbRate,
    &ftbAfv,
    &colorHue,
    &colorSaturation,
    &colorBrightness,
    &multiSourceWindowEnable,
    &multiSourceWindowSource,
    &multiSourceWindowXPosition,
    &multiSourceWindowYPosition,
    &multiSourceWindowSize,
    &multiSourceWindowCropLeft,
    &multiSourceWindowCropRight,
    &multiSourceWindowCropTop,
    &multiSourceWindowCropBottom,
    &multiSourceWindowBorderWidth,
    &multiSourceWindowBorderHue,
    &multiSourceWindowBorderSaturation,
    &multiSourceWindowBorderBrightness,
    &multiSourceFillSource,
    &multiSourcePlaceIn,
    &audioMixerEnable,
    &audioMixerFader,
    &audioMixerPanning,
    &audioMixerEffectEnable,
    &audioMixerHPFEnable,
    &audioMixerNoiseGateEnable,
    &audioMixerCompressorEnable,
    &audioMixerEQEnable,
    &audioMixerLimiterEnable,
    &audioMixerMicType,
    &audioMixerInput,
    &audioMixerDelay,
    &liveStreamOutputEnable,
    &liveStreamOutputServiceName,
    &liveStreamOutputUrl,
    &liveStreamOutputKey,
    &recordFormat,
    &recordBitrate,
    &playbackMode,
    &playbackRepeat,
    &playbackCutLogic,
    &outFormat,
    &multiViewLayout,
    &liveStreamOutputBitrate,
    &audioMixerSwitchType,
    &autoSwitchingEnable,
    &previewTransition,
    &transitionStyle,
    &recordISOChannel,
    &outSource,
    &lumaFillSourceList,
    &lumaKeySourceList,
    &chromaFillSourceList,
    &patternFillSourceList,
    &pipFillSourceList,
    &dskFillSourceList,
    &dskKeySourceList,
    &transitionDipFillSourceList,
    &transitionWipeFillSourceList,
    &multiSourceWindowSourceList,
    &multiSourceFillSourceList,
    &playbackModeRange,
    &outFormatList,
    &outSourceRange,
    &lumaMaskEnable,
    &lumaMaskHStart,
    &lumaMaskHEnd,
    &lumaMaskVStart,
    &lumaMaskVEnd,
    &chromaMaskEnable,
    &chromaMaskHStart,
    &chromaMaskHEnd,
    &chromaMaskVStart,
    &chromaMaskVEnd,
    &patternMaskEnable,
    &patternMaskHStart,
    &patternMaskHEnd,
    &patternMaskVStart,
    &patternMaskVEnd,
    &pipMaskEnable,
    &pipMaskHStart,
    &pipMaskHEnd,
    &pipMaskVStart,
    &pipMaskVEnd,
    &dskMaskEnable,
    &dskMaskHStart,
    &dskMaskHEnd,
    &dskMaskVStart,
    &dskMaskVEnd,
    &lumaResize,
    &lumaSize,
    &lumaXPosition,
    &lumaYPosition,
    &chromaResize,
    &chromaSize,
    &chromaXPosition,
    &chromaYPosition,
    &patternResize,
    &patternSize,
    &patternXPosition,
    &patternYPosition,
    &dskResize,
    &dskSize,
    &dskXPosition,
    &dskYPosition,
    &deviceName,
    &deviceType,
    &version,
    &buildInfo,
    &deviceId,
    &inputList,
    &keyCount,
    &dskCount,
    &playCount,
    &multiSourceWindowCount,
    &audioMixerInputSourceList,
    &recordISOChannelList,
    &outSourceList,
    &audioMixerOutSourceList,
    &pgmIndex,
    &pvwIndex,
    &transitionStatus,
    &ftbStatus,
    &patternWipeList,
    &transitionWipePatternList,
    &audioMixerHeadphoneSourceList,
    &audioMixerOutSourceRange,
    &recordStatus,
    &recordDuration,
    &recordFree,
    &ISORecordFree,
    &macroInfos,
    &liveStreamOutputProfile,
    &keyEnable,
    &keyType,
    &keyOnAir,
    &dskEnable,
    &dskOnAir,
    &liveStreamOutputStatus,
    &playStatus,
    &mediaPlayer,
    &audioMixerMicTypeList,
    &audioMixerOutSource,
    &macroInfo,
    &macroRunIndex,
    &macroRecordIndex,
    &still,
    &browser,
    &audioMixerHeadphone,
    &playPause,
    &playProgress,
    &playFileName,
    &playList,
    &playGroups,
    &ptzInfo,
    &ptzPreset,
    &auxType,
    &ndiSource,
    &rtmpPullInputUrl,
    &rtmpPullInputKey,
    &srtListenerInputPort,
    &srtCallerInputIpAddress,
    &srtCallerInputPort,
    &srtCallerInputStreamId,
    &inputExternalPortType,
    &hdmiScalingSize,
    &hdmiScalingXPosition,
    &hdmiScalingYPosition,
    &hdmiScalingEdit,
    &auxTypeRange,
    &inputExternalPortTypeRange,
};
}  // namespace Id

// The commands the switcher runs (sent with `fire`, never read back).
namespace Command {
// Commands are kept out of Id and out of `all`, so the check against the catalog does not cover
// them and a new one needs no entry there.
inline const QString cutTransition = QStringLiteral("cutTransition");
inline const QString autoTransition = QStringLiteral("autoTransition");
// Shares its stem with the ftb parameters, but only Id::ftbStatus tells whether anything happened,
// since a command has no value to look up.
inline const QString ftb = QStringLiteral("ftb");
// The recording flag does not follow from sending this. It is derived from Id::recordStatus, so it
// changes once that value has been updated in the state.
inline const QString recordStart = QStringLiteral("recordStart");
inline const QString recordStop = QStringLiteral("recordStop");
// Two command pairs differ by one word: the Record pair here and the Run pair below. The running
// flag of a macro comes from Id::macroRunIndex, not from Id::macroRecordIndex.
inline const QString macroRecordStart = QStringLiteral("macroRecordStart");
inline const QString macroRecordStop = QStringLiteral("macroRecordStop");
inline const QString removeMacro = QStringLiteral("removeMacro");
inline const QString playOpen = QStringLiteral("playOpen");
inline const QString ndiInputSearch = QStringLiteral("ndiInputSearch");
inline const QString macroRunStart = QStringLiteral("macroRunStart");
inline const QString macroRunStop = QStringLiteral("macroRunStop");
inline const QString live = QStringLiteral("live");
}  // namespace Command
