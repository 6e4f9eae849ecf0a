#pragma once

// The filtering-platform identifiers and flags the kill switch uses, with the values Windows documents
// for them. Some SDKs lack them (MinGW-w64's headers declare the functions and types but none of the
// layer and condition keys); under names of our own they are the same on every SDK and never clash
// with one that has them. Included only by the Windows layer's sources.

#include <windows.h>

namespace quindle::winvpn::wfp {

// Layers: connections this computer opens, and connections it accepts.
inline constexpr GUID layerAleAuthConnectV4 = {
    0xc38d57d1, 0x05a7, 0x4c33, {0x90, 0x4f, 0x7f, 0xbc, 0xee, 0xe6, 0x0e, 0x82}};
inline constexpr GUID layerAleAuthConnectV6 = {
    0x4a72393b, 0x319f, 0x44bc, {0x84, 0xc3, 0xba, 0x54, 0xdc, 0xb3, 0xb6, 0xb4}};
inline constexpr GUID layerAleAuthRecvAcceptV4 = {
    0xe1cd9fe7, 0xf4b5, 0x4273, {0x96, 0xc0, 0x59, 0x2e, 0x48, 0x7b, 0x86, 0x50}};
inline constexpr GUID layerAleAuthRecvAcceptV6 = {
    0xa3b42c97, 0x9f04, 0x4672, {0xb8, 0x7e, 0xce, 0xe9, 0xc4, 0x83, 0x25, 0x7f}};

// Conditions.
inline constexpr GUID conditionFlags = {0x632ce23b, 0x5167, 0x435c, {0x86, 0xd7, 0xe9, 0x03, 0x68, 0x4a, 0xa8, 0x0c}};
inline constexpr GUID conditionIpLocalInterface = {
    0x4cd62a49, 0x59c3, 0x4969, {0xb7, 0xf3, 0xbd, 0xa5, 0xd3, 0x28, 0x90, 0xa4}};
inline constexpr GUID conditionIpRemoteAddress = {
    0xb235ae9a, 0x1d64, 0x49b8, {0xa4, 0x4c, 0x5f, 0xf3, 0xd9, 0x09, 0x50, 0x45}};
inline constexpr GUID conditionIpProtocol = {
    0x3971ef2b, 0x623e, 0x4f9a, {0x8c, 0xb1, 0x6e, 0x79, 0xb8, 0x06, 0xb9, 0xa7}};
// For ICMP the local port condition carries the message type.
inline constexpr GUID conditionIpLocalPort = {
    0x0c1ba1af, 0x5765, 0x453f, {0xaf, 0x22, 0xa8, 0xf7, 0x91, 0xac, 0x77, 0x5b}};
inline constexpr GUID conditionIpRemotePort = {
    0xc35a604d, 0xd22b, 0x4e1a, {0x91, 0xb4, 0x68, 0xf6, 0x74, 0xee, 0x67, 0x4b}};

// Object flags: kept by the filter engine across restarts until deleted.
inline constexpr UINT32 providerFlagPersistent = 0x00000001;
inline constexpr UINT16 sublayerFlagPersistent = 0x0001;
inline constexpr UINT32 filterFlagPersistent = 0x00000001;

// The authentication service that FwpmEngineOpen0 expects (RPC_C_AUTHN_WINNT).
inline constexpr UINT32 authnWinNt = 10;

// Our own provider and sublayer: every filter of the kill switch lives under them.
inline constexpr GUID quindleProvider = {0xb69be802, 0x4fee, 0x4e01, {0xad, 0x00, 0x6b, 0x02, 0x80, 0xf9, 0xb6, 0x3a}};
inline constexpr GUID quindleSublayer = {0x150a979b, 0xdb47, 0x422e, {0xac, 0xc8, 0x3f, 0x62, 0xd7, 0xf4, 0x64, 0x26}};
// The heaviest sublayer weight, so that ours is evaluated first.
inline constexpr UINT16 quindleSublayerWeight = 0xFFFF;

} // namespace quindle::winvpn::wfp
