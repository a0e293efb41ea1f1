---@meta morvellan

-- Morvellan extension API: definitions for the Lua language server.
--
-- This file holds definitions only. Morvellan never loads it; the language server reads it
-- to offer autocomplete and type checks while you edit the package's scripts.
--
-- A new package from Settings > Packages > New Package... is already set up. To set up a
-- package by hand, copy this file to .morvellan/morvellan.d.lua and put this in .luarc.json:
--
-- {
--   "runtime.version": "Lua 5.4",
--   "runtime.path": ["scripts/lib/?.lua"],
--   "runtime.builtin": { "io": "disable", "debug": "disable", "package": "disable" },
--   "workspace.library": [".morvellan"]
-- }
--
-- Both .luarc.json and .morvellan/ stay out of exported packages.

---@class morvellan
morvellan = {}

-------------------------------------------------------------------------------
-- api
-------------------------------------------------------------------------------

---The extension API level this program implements (14).
---@class morvellan.api
---@field level integer
morvellan.api = { level = 14 }

---True when the program offers the named function, e.g. "project.tempo" or "panels.draw.rect".
---Check before using a function newer than your manifest's apiLevel.
---@param name string
---@return boolean
function morvellan.api.has(name) end

-------------------------------------------------------------------------------
-- app
-------------------------------------------------------------------------------

---@class morvellan.app
---@field version string The program's version, e.g. "1.2.0".
morvellan.app = { version = "0.0.0" }

-------------------------------------------------------------------------------
-- permissions
-------------------------------------------------------------------------------

---@alias morvellan.Permission "files.read"|"files.write"|"midi"|"network"|string

---@class morvellan.permissions
morvellan.permissions = {}

---True when the package was granted the named permission.
---@param name morvellan.Permission
---@return boolean
function morvellan.permissions.has(name) end

-------------------------------------------------------------------------------
-- project (read only; changes go through morvellan.actions.invoke)
-------------------------------------------------------------------------------

---@class morvellan.Track
---@field index integer
---@field name string
---@field kind string
---@field muted boolean
---@field soloed boolean
---@field volume number
---@field pan number
---@field color? integer
---@field bandColor? integer
---@field bodyColor? integer
---@field nameColor? integer
---@field contentColor? integer

---@class morvellan.Clip
---@field uid integer
---@field track integer
---@field name string
---@field startSeconds number
---@field lengthSeconds number
---@field pattern boolean
---@field muted boolean
---@field selected boolean
---@field patternId? string
---@field path? string

---@class morvellan.Pattern
---@field id string
---@field name string
---@field beats number
---@field noteCount integer
---@field pluginId integer
---@field hasSample boolean

---@class morvellan.Note
---@field uid integer
---@field note integer
---@field velocity number
---@field startStep number
---@field lengthSteps number
---@field pluginId integer

---@class morvellan.ControllerPoint
---@field controller integer
---@field step number
---@field value number
---@field pluginId integer

---@class morvellan.Plugin
---@field id integer
---@field name string
---@field format string
---@field track integer
---@field role string
---@field slot integer
---@field instrument boolean

---@class morvellan.Parameter
---@field id integer
---@field name string
---@field value number
---@field min number
---@field max number
---@field default number

---@class morvellan.Sample
---@field path string
---@field name string
---@field lengthSeconds number
---@field ready boolean

---@class morvellan.Marker
---@field id integer
---@field name string
---@field beats number
---@field seconds number
---@field color? integer
---@field tempo? number
---@field sigNum? integer
---@field sigDen? integer

---@class morvellan.Key
---@field root integer
---@field rootName string
---@field scale string
---@field notes integer[] Pitch classes (0-11) of the scale.

---@class morvellan.Selection
---@field clips integer[] Clip uids.
---@field notes integer[] Note uids.
---@field notesPattern? string

---@class morvellan.project
morvellan.project = {}

---The project tempo in BPM.
---@return number
function morvellan.project.tempo() end

---The tempo in BPM at a time in seconds (default: the playhead). API level 12.
---@param seconds? number
---@return number
function morvellan.project.tempoAt(seconds) end

---Beats elapsed at a time in seconds (default: the playhead). API level 12.
---@param seconds? number
---@return number
function morvellan.project.beatsAt(seconds) end

---The time in seconds at a beat position. API level 12.
---@param beats number
---@return number
function morvellan.project.secondsAtBeats(beats) end

---The meter at a time in seconds (default: the playhead). API level 12.
---@param seconds? number
---@return integer numerator
---@return integer denominator
function morvellan.project.meter(seconds) end

---The bar (counting from 1, with a fraction) at a time in seconds (default: the playhead). API level 12.
---@param seconds? number
---@return number
function morvellan.project.barAt(seconds) end

---The time in seconds at a bar (counting from 1). API level 12.
---@param bar number
---@return number
function morvellan.project.secondsAtBar(bar) end

---The playhead in seconds.
---@return number
function morvellan.project.playhead() end

---@return boolean
function morvellan.project.isPlaying() end

---The project's name.
---@return string
function morvellan.project.name() end

---@return integer
function morvellan.project.trackCount() end

---@return morvellan.Track[]
function morvellan.project.tracks() end

---@return morvellan.Clip[]
function morvellan.project.clips() end

---@return morvellan.Pattern[]
function morvellan.project.patterns() end

---The id of the pattern open in the editor, or nil.
---@return string?
function morvellan.project.activePattern() end

---The notes of a pattern, or nil when there is no such pattern.
---@param patternId string
---@return morvellan.Note[]?
function morvellan.project.notes(patternId) end

---The controller lanes of a pattern.
---@param patternId string
---@return morvellan.ControllerPoint[]?
function morvellan.project.controllers(patternId) end

---@return morvellan.Plugin[]
function morvellan.project.plugins() end

---The plugin id of the current instrument, or nil.
---@return integer?
function morvellan.project.currentInstrument() end

---@param plugin integer
---@return morvellan.Parameter[]?
function morvellan.project.parameters(plugin) end

---@param plugin integer
---@param parameter integer|number
---@return number?
function morvellan.project.parameterValue(plugin, parameter) end

---@return morvellan.Sample[]
function morvellan.project.samples() end

---Markers of the arrangement. API level 12.
---@return morvellan.Marker[]
function morvellan.project.markers() end

---The project key, or nil when none is set. API level 12.
---@return morvellan.Key?
function morvellan.project.key() end

---The loop range in seconds, or nil when there is none. API level 12.
---@return number? start
---@return number? finish
function morvellan.project.loop() end

---The current selection. API level 12.
---@return morvellan.Selection
function morvellan.project.selection() end

-------------------------------------------------------------------------------
-- launcher (API level 8)
-------------------------------------------------------------------------------

---@alias morvellan.SlotState "empty"|"stopped"|"queued"|"playing"|"stopping"

---@class morvellan.ActiveSlot
---@field slot integer
---@field state "queued"|"playing"|"stopping"
---@field progress? number 0 to 1 through the clip.

---@class morvellan.launcher
morvellan.launcher = {}

---@param slot integer
---@return morvellan.SlotState
function morvellan.launcher.state(slot) end

---How far a playing slot is through its clip (0 to 1), or nil.
---@param slot integer
---@return number?
function morvellan.launcher.progress(slot) end

---The slots that are queued, playing or stopping.
---@return morvellan.ActiveSlot[]
function morvellan.launcher.active() end

-------------------------------------------------------------------------------
-- actions
-------------------------------------------------------------------------------

---Built-in action ids (see morvellan.actions.list() for the full list at run time).
---@alias morvellan.BuiltinAction
---| "transport.play"
---| "transport.stop"
---| "transport.record"
---| "edit.undo"
---| "edit.redo"
---| "file.save"

---@alias morvellan.ActionId morvellan.BuiltinAction|string

---@class morvellan.ActionOptions
---@field scope? "global"|"timeline"|"pianoroll"|"mixer" Where the action applies (default "global").
---@field undoable? boolean

---@class morvellan.ActionInfo
---@field id string
---@field name string
---@field scope string
---@field undoable boolean
---@field provider string

---@class morvellan.actions
morvellan.actions = {}

---Run an action; changes made this way can be undone.
---@param id morvellan.ActionId
---@param params? table
---@return boolean done
function morvellan.actions.invoke(id, params) end

---Register a command of this extension; it appears in the command palette.
---Returns the full action id, or nil when it could not be registered.
---@param id string
---@param label string
---@param fn fun(params?: table): boolean?
---@param options? morvellan.ActionOptions
---@return string?
function morvellan.actions.register(id, label, fn, options) end

---@return morvellan.ActionInfo[]
function morvellan.actions.list() end

-------------------------------------------------------------------------------
-- state (kept per extension between sessions)
-------------------------------------------------------------------------------

---@alias morvellan.StateValue string|number|boolean

---@class morvellan.state
morvellan.state = {}

---@param key string
---@return morvellan.StateValue?
function morvellan.state.get(key) end

---Store a value (nil removes the key). Keys are 1-256 characters.
---@param key string
---@param value morvellan.StateValue?
function morvellan.state.set(key, value) end

---@return string[]
function morvellan.state.keys() end

-------------------------------------------------------------------------------
-- files
-------------------------------------------------------------------------------

---@class morvellan.files
morvellan.files = {}

---Read a granted file (needs the "files.read" permission); raises an error when it cannot.
---@param path string
---@return string bytes
function morvellan.files.read(path) end

---Write a granted file, at most 1 MB (needs "files.write"); raises an error when it cannot.
---@param path string
---@param bytes string
function morvellan.files.write(path, bytes) end

---Read a file shipped inside the package; raises an error when it cannot.
---@param path string
---@return string bytes
function morvellan.files.readPackageFile(path) end

-------------------------------------------------------------------------------
-- events (API level 2)
-------------------------------------------------------------------------------

---@class morvellan.events
morvellan.events = {}

---Call fn whenever the named event happens (see morvellan.events.names()).
---@param name string
---@param fn fun(...: any)
---@return boolean
function morvellan.events.on(name, fn) end

---@param name string
---@return boolean
function morvellan.events.off(name) end

---@return string[]
function morvellan.events.names() end

-------------------------------------------------------------------------------
-- midi (API level 2)
-------------------------------------------------------------------------------

---@class morvellan.MidiDevice
---@field device integer
---@field name string
---@field connected boolean

---@class morvellan.MidiMatch
---@field device? integer
---@field channel? integer
---@field status? integer
---@field data1? integer

---@class morvellan.midi
---@field NOTE_OFF integer 128
---@field NOTE_ON integer 144
---@field AFTERTOUCH integer 160
---@field CC integer 176
---@field PROGRAM integer 192
---@field CHANNEL_PRESSURE integer 208
---@field PITCH_BEND integer 224
morvellan.midi = {}

---@return morvellan.MidiDevice[]
function morvellan.midi.devices() end

---@param device integer
---@param status integer
---@param data1? integer
---@param data2? integer
---@return boolean
function morvellan.midi.send(device, status, data1, data2) end

---@param device integer
---@param channel integer
---@param note integer
---@param velocity? integer
---@return boolean
function morvellan.midi.noteOn(device, channel, note, velocity) end

---@param device integer
---@param channel integer
---@param note integer
---@return boolean
function morvellan.midi.noteOff(device, channel, note) end

---@param device integer
---@param channel integer
---@param controller integer
---@param value? integer
---@return boolean
function morvellan.midi.cc(device, channel, controller, value) end

---Run an action when incoming MIDI matches; returns the mapping id.
---@param match morvellan.MidiMatch
---@param action morvellan.ActionId
---@param params table
---@return integer
function morvellan.midi.map(match, action, params) end

---@param id integer
---@return boolean
function morvellan.midi.unmap(id) end

-------------------------------------------------------------------------------
-- panels (API level 4)
-------------------------------------------------------------------------------

---@alias morvellan.Placement "sidebar"|"page"|"window"

---@class morvellan.PanelOptions
---@field title? string
---@field placement? morvellan.Placement
---@field width? integer
---@field height? integer
---@field mixer? boolean

---@class morvellan.PanelInfo
---@field id string
---@field title string
---@field visible boolean
---@field width integer
---@field height integer
---@field placement morvellan.Placement

---@class morvellan.Frame
---@field w number
---@field h number
---@field dpr number
---@field time number

---@class morvellan.InputEvent
---@field type string "press", "release", "move", "wheel", "key", ...
---@field x number
---@field y number
---@field button integer
---@field mods integer
---@field delta? number
---@field key? integer
---@field text? string

---@class morvellan.Rect
---@field x number
---@field y number
---@field w number
---@field h number

---@class morvellan.MixerStrip: morvellan.Rect
---@field track integer

---@class morvellan.MixerLayout
---@field strips morvellan.MixerStrip[]
---@field master? morvellan.Rect

---The drawing calls a panel's or skin part's draw function receives. Colours are 0xRRGGBB.
---@class morvellan.Draw
local Draw = {}
---@param color integer
---@param alpha? number
function Draw.clear(color, alpha) end
---@param x number
---@param y number
---@param w number
---@param h number
---@param color integer
---@param alpha? number
function Draw.rect(x, y, w, h, color, alpha) end
---@param x number
---@param y number
---@param w number
---@param h number
---@param color integer
---@param lineWidth? number
function Draw.rectOutline(x, y, w, h, color, lineWidth) end
---@param x number
---@param y number
---@param w number
---@param h number
---@param radius number
---@param color integer
function Draw.roundRect(x, y, w, h, radius, color) end
---@param x number
---@param y number
---@param w number
---@param h number
---@param radius number
---@param color integer
---@param lineWidth? number
function Draw.roundRectOutline(x, y, w, h, radius, color, lineWidth) end
---@param x1 number
---@param y1 number
---@param x2 number
---@param y2 number
---@param color integer
---@param lineWidth? number
function Draw.line(x1, y1, x2, y2, color, lineWidth) end
---@param x number
---@param y number
---@param w number
---@param h number
---@param color integer
function Draw.ellipse(x, y, w, h, color) end
---@param x number
---@param y number
---@param w number
---@param h number
---@param color integer
---@param lineWidth? number
function Draw.ellipseOutline(x, y, w, h, color, lineWidth) end
---@param x number
---@param y number
---@param text string
---@param color integer
---@param size? number
---@param style? string "bold", "italic", ...
function Draw.text(x, y, text, color, size, style) end
---@param points number[] x1, y1, x2, y2, ...
---@param color integer
---@param lineWidth? number
function Draw.polyline(points, color, lineWidth) end
---@param points number[] x1, y1, x2, y2, ...
---@param color integer
function Draw.polygon(points, color) end
---@param x number
---@param y number
---@param w number
---@param h number
function Draw.clip(x, y, w, h) end
function Draw.clipReset() end
---Draw the preview of a clip.
---@param clip integer
---@param x? number
---@param y? number
---@param w? number
---@param h? number
function Draw.clipPreview(clip, x, y, w, h) end
---The theme's colour for a role.
---@param role string
---@return integer
function Draw.themeColor(role) end
---The theme's colour and opacity for a role.
---@param role string
---@return integer color
---@return number alpha
function Draw.role(role) end
---The theme's corner radius for a name, or fallback.
---@param name string
---@param fallback? number
---@return number
function Draw.radius(name, fallback) end
---@param x number
---@param y number
---@param w number
---@param h number
---@param color1 integer
---@param color2 integer
---@param direction? "down"|"right"
function Draw.gradient(x, y, w, h, color1, color2, direction) end
---@param on boolean
function Draw.antialias(on) end

---@class morvellan.panels
morvellan.panels = {}

---Create a panel of this extension; returns its full id.
---@param id string
---@param options? morvellan.PanelOptions
---@return string
function morvellan.panels.create(id, options) end

---@param id string
---@return boolean
function morvellan.panels.destroy(id) end

---@param id string
---@return boolean
function morvellan.panels.show(id) end

---@return morvellan.PanelInfo[]
function morvellan.panels.list() end

---@param id string
---@return boolean
function morvellan.panels.isVisible(id) end

---@param id string
---@param title string
---@return boolean
function morvellan.panels.setTitle(id, title) end

---@param id string
---@param mode "always"|"ondemand"|string
---@return boolean
function morvellan.panels.setRedraw(id, mode) end

---Ask for a redraw; layer "static" redraws the static layer too.
---@param id string
---@param layer? string
---@return boolean
function morvellan.panels.invalidate(id, layer) end

---@param id string
---@param fn fun(g: morvellan.Draw, frame: morvellan.Frame)
---@return boolean
function morvellan.panels.onDraw(id, fn) end

---@param id string
---@param fn fun(g: morvellan.Draw, frame: morvellan.Frame)
---@return boolean
function morvellan.panels.onDrawStatic(id, fn) end

---@param id string
---@param fn fun(event: morvellan.InputEvent): boolean?
---@return boolean
function morvellan.panels.onInput(id, fn) end

---The layout of the mixer strips under a mixer panel.
---@param id string
---@return morvellan.MixerLayout?
function morvellan.panels.mixerLayout(id) end

-------------------------------------------------------------------------------
-- menus (API level 10)
-------------------------------------------------------------------------------

---@class morvellan.MenuItem
---@field title string
---@field params? table
---@field only? string

---@class morvellan.MenuInfo
---@field id integer
---@field menu string
---@field action string
---@field title string
---@field only string

---@class morvellan.menus
morvellan.menus = {}

---Add an item that runs an action to a menu; returns the item id.
---@param menu string
---@param action morvellan.ActionId
---@param item morvellan.MenuItem
---@return integer
function morvellan.menus.add(menu, action, item) end

---@return morvellan.MenuInfo[]
function morvellan.menus.list() end

---@param id integer
---@return boolean
function morvellan.menus.remove(id) end

-------------------------------------------------------------------------------
-- skin (API level 14: the drawing parts of a Look's skin script)
-------------------------------------------------------------------------------

---@class morvellan.SkinContext
---@field slot string
---@field w number
---@field h number
---@field dpr number

---@class morvellan.skin
morvellan.skin = {}

---Register the drawing of a part of the Look (only from a Look's skin/skin.lua).
---@param name string
---@param fn fun(g: morvellan.Draw, context: morvellan.SkinContext)
function morvellan.skin.part(name, fn) end

