/** The names and shapes of the host's commands and events, as the interface uses them. */

/** A failure of a file command, tagged by `kind`. */
export type Problem =
  | { kind: 'changed' }
  | { kind: 'notText' }
  | { kind: 'folder' }
  | { kind: 'notEncodable'; character: string }
  | { kind: 'io'; message: string }

export type Encoding = 'utf-8' | 'utf-16le' | 'utf-16be' | 'windows-1252'

export interface ReadFile {
  text: string
  modified: number
  encoding: Encoding
}

export interface BundleFiles {
  /** The bundle folder with a trailing separator. */
  root: string
  /** The text file, relative to `root`. */
  text: string
  /** Picture paths relative to `root`, with "/" separators. */
  assets: string[]
}

export interface Recent {
  path: string
  name: string
}

/** A window's placement in physical pixels: outer position and content size. */
export interface Frame {
  x: number
  y: number
  width: number
  height: number
}

export interface ShrinkResult {
  from: Frame
  first: Frame
}

export interface FontFamily {
  family: string
  isMonospace: boolean
  kind: 'serif' | 'sans' | 'symbol' | 'other'
}

export interface Release {
  version: string
  releasedAt: string
}

export interface NewVersion {
  release: Release
  isAsked: boolean
}

export interface UpdateState {
  state: string
  version: string
  received: number
  total: number | null
}

export interface Mark {
  x: number
  y: number
  number: number
  radius: number
}

/** Every command the host answers, with its JSON argument keys. */
export interface CommandArgs {
  open_window: Record<string, never>
  open_paths: { paths: string[] }
  show_window: Record<string, never>
  close_spare: Record<string, never>
  close_cancelled: Record<string, never>
  take_opened_file: Record<string, never>
  set_document: { path?: string | null; untouched: boolean }
  share_setting: { key: string; value: unknown }
  quit_app: Record<string, never>
  relaunch_app: Record<string, never>
  watch_images: { paths: string[] }
  system_languages: Record<string, never>
  set_language: { language: string }
  open_website: { address: string }
  print_page: Record<string, never>
  read_file: { path: string }
  write_file: { path: string; text: string; expected?: number | null; encoding?: string | null }
  read_bytes: { path: string }
  file_modified: { path: string }
  free_name: { directory: string; stem: string; extension: string }
  keep_copy: { path: string; name: string }
  make_bundle: { path: string; info: string }
  bundle_files: { path: string }
  assets_beside: { path: string; make: boolean }
  remove_assets: { path: string; keep: string[] }
  recent_files: Record<string, never>
  set_recent: { files: Recent[] }
  set_theme: { theme?: string | null }
  set_background: { red: number; green: number; blue: number }
  set_title_bar: { red: number; green: number; blue: number; fading: boolean }
  set_title_hidden: { hidden: boolean }
  window_corners: Record<string, never>
  system_accent: Record<string, never>
  screen_density: Record<string, never>
  set_view_item: { id: string; shown: boolean }
  set_shortcuts: { shortcuts: Record<string, string | null> }
  shrink_window: { width: number; height: number; frame?: Frame | null }
  reset_note_window: { width: number; height: number; normal: Frame }
  set_window_frame: { frame: Frame }
  system_font: Record<string, never>
  list_fonts: Record<string, never>
  font_weights: { family: string }
  font_file: { family: string; weight: number; italic: boolean }
  own_heif: Record<string, never>
  fetch_url: { url: string }
  check_update: Record<string, never>
  new_version: Record<string, never>
  set_update_check: { isOn: boolean }
  open_releases: { language: string }
  can_update: Record<string, never>
  update_app: Record<string, never>
  update_progress: Record<string, never>
  take_screenshot: {
    crop?: number[] | null
    error?: string | null
    title?: string | null
    titleBar?: number[] | null
    marks?: Mark[] | null
  }
  /** Called by the screenshot tool; this host does not provide them. */
  shot_part: { crop?: number[] | null; scale?: number | null }
  shot_cursor: { resize?: unknown }
}

/** A command that takes a JSON object of arguments. */
export type JsonCommand = keyof CommandArgs

/** The two commands that take a raw body with their other arguments as request headers. */
export type ByteCommand = 'write_bytes' | 'instance_font'

export type CommandName = JsonCommand | ByteCommand

/** Every host event with its payload. */
export interface EventPayloads {
  'open-file': string
  'file-changed': string
  'images-changed': string[]
  recent: Recent[]
  setting: [string, unknown]
  menu: string
  accent: string | null
  'new-version': NewVersion
  'update-progress': UpdateState
  /** Listened for on a Linux user agent only; this host never sends it. */
  corners: number
}

export type EventName = keyof EventPayloads
