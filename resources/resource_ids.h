// The numbers of the resources in resources/data/resources.json and of the
// commands they carry, shared by the shell (which builds the window from
// them) and the sequencer (which switches the Run menu and the toolbar
// during playback). ORDER resources.json: each value is the one the data
// file gives.
#pragma once

#include "platform/win_types.h"

// Command ids of menu 106 and of the toolbar buttons that share them.
constexpr UINT commandStyle = 40001;
constexpr UINT commandSave = 40002;
constexpr UINT commandHelpContents = 40004;
constexpr UINT commandAbout = 40005;
constexpr UINT commandSaveAs = 40007;
constexpr UINT commandCompose = 40009;
constexpr UINT commandPlay = 40010;
constexpr UINT commandStop = 40011;
constexpr UINT commandVoices = 40012;
constexpr UINT commandTempo = 40014;
constexpr UINT commandKey = 40015;
constexpr UINT saveButton = 103;

constexpr UINT statusBarId = 1001;
constexpr UINT toolbarId = 102;

// Resource numbers.
constexpr WORD styleDialogResource = 101;
constexpr WORD aboutDialogResource = 102;
constexpr WORD toolbarBitmapResource = 104;
constexpr WORD mainMenuResource = 106;
constexpr WORD tempoDialogResource = 107;
constexpr WORD voicesDialogResource = 108;
constexpr WORD keyDialogResource = 136;
