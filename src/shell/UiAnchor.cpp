// Keeps tavinor_ui a valid library while it has no other sources.
namespace tavinor { void uiAnchor() {} }
