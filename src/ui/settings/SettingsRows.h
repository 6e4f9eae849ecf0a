#pragma once

// Every row of the settings page and the card that holds them, for the page and its tests.
#include "FindProtocolRow.h"
#include "ProtocolDropdown.h"
#include "ProtocolSelectorRow.h"
#include "SettingsCard.h"
#include "SettingsRow.h"
#include "SettingsSwitch.h"
#include "SettingsToggleRow.h"
