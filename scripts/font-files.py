#!/usr/bin/python3
"""Builds the interface's own font files into src/app/functions/fonts/files/ (not committed).

Every file comes from a package that scripts/setup.sh installs; nothing is downloaded:
  Inter-*.ttf             Debian fonts-inter (static faces)
  InterVariable.ttf       Debian fonts-inter-variable (upright, weight axis 100-900)
  SourceCodePro-*.ttf     npm source-code-pro (TrueType faces, version pinned in package.json)
  NotoSans{JP,KR,SC,TC}-* Debian fonts-noto-cjk: the region's face of the collection, cut down to
                          the characters the PDF writer sets in it (the region's coverage bitmap)
                          plus ASCII, so that one file holds one region instead of all of them.
  InterKeys.ttf           InterVariable cut down to the key-cap characters (`keyCapRange` in the
                          interface's font module), weight axis kept.

The files are rebuilt only when a source, the coverage bitmaps or this script changed (a stamp
beside them records what they were made from); each is written to a temporary name and renamed,
so a failed or stopped run leaves no half-written font. Run by the Vite build; by hand:
  scripts/font-files.py [output folder]
"""
import base64
import hashlib
import os
import re
import sys
import tempfile

try:
    from fontTools import subset
    from fontTools.ttLib import TTCollection, TTFont
except ImportError:
    sys.exit('font-files: fontTools is missing; run scripts/setup.sh (Debian package fonttools)')

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COVERAGE = os.path.join(ROOT, 'src/app/functions/export/pdf/cjk-coverage.ts')
FONTS_MODULE = os.path.join(ROOT, 'src/app/functions/fonts/document-fonts.ts')
INTER = '/usr/share/fonts/opentype/inter'
INTER_VF = '/usr/share/fonts/truetype/inter-vf'
NOTO = '/usr/share/fonts/opentype/noto'
CODE = os.path.join(ROOT, 'node_modules/source-code-pro/TTF')

# Output name -> source file, copied unchanged.
COPIED = {
    'Inter-Regular': f'{INTER}/Inter-Regular.otf',
    'Inter-Bold': f'{INTER}/Inter-Bold.otf',
    'Inter-Italic': f'{INTER}/Inter-Italic.otf',
    'Inter-BoldItalic': f'{INTER}/Inter-BoldItalic.otf',
    'InterVariable': f'{INTER_VF}/Inter-roman.var.ttf',
    'SourceCodePro-Regular': f'{CODE}/SourceCodePro-Regular.ttf',
    'SourceCodePro-Bold': f'{CODE}/SourceCodePro-Bold.ttf',
    'SourceCodePro-Italic': f'{CODE}/SourceCodePro-It.ttf',
    'SourceCodePro-BoldItalic': f'{CODE}/SourceCodePro-BoldIt.ttf',
}

# Region -> the family name of its face in the collections.
REGIONS = {'JP': 'Noto Sans CJK JP', 'KR': 'Noto Sans CJK KR', 'SC': 'Noto Sans CJK SC', 'TC': 'Noto Sans CJK TC'}
WEIGHTS = {'Regular': f'{NOTO}/NotoSansCJK-Regular.ttc', 'Bold': f'{NOTO}/NotoSansCJK-Bold.ttc'}
FIRST_COVERED = 0x1100


def fail(message):
    sys.exit(f'font-files: {message}')


def read_source(path):
    """The text of one of the interface's source files the fonts are cut by."""
    try:
        with open(path, encoding='utf-8') as file:
            return file.read()
    except OSError as error:
        fail(f'cannot read {path}: {error.strerror}')


def coverage():
    """The code points of each region's bitmap, read from the PDF writer's table."""
    text = read_source(COVERAGE)
    points = {}
    for region in REGIONS:
        found = re.search(rf"\b{region}: '([A-Za-z0-9+/=]+)'", text)
        if not found:
            fail(f'no coverage bitmap for {region} in {COVERAGE}')
        bits = base64.b64decode(found.group(1))
        points[region] = [FIRST_COVERED + i * 8 + b for i, byte in enumerate(bits) for b in range(8) if byte >> b & 1]
    return points


def key_caps():
    """The code points of the key-cap range, read from the interface's font module."""
    text = read_source(FONTS_MODULE)
    found = re.search(r"\bkeyCapRange = '([^']*)'", text)
    if not found:
        fail(f'no keyCapRange in {FONTS_MODULE}')
    points = []
    for part in found.group(1).split(','):
        bounds = re.fullmatch(r'\s*U\+([0-9A-Fa-f]+)(?:-([0-9A-Fa-f]+))?\s*', part)
        if not bounds:
            fail(f'keyCapRange: cannot read "{part.strip()}"')
        first = int(bounds.group(1), 16)
        points += range(first, int(bounds.group(2) or bounds.group(1), 16) + 1)
    return points


def sources():
    paths = list(COPIED.values()) + list(WEIGHTS.values()) + [COVERAGE, FONTS_MODULE, os.path.abspath(__file__)]
    missing = [path for path in paths if not os.path.isfile(path)]
    if missing:
        fail('missing ' + ', '.join(missing) + ' (run scripts/setup.sh)')
    return paths


def stamp_of(paths):
    digest = hashlib.sha256()
    for path in paths:
        digest.update(path.encode())
        with open(path, 'rb') as file:
            digest.update(hashlib.sha256(file.read()).digest())
    return digest.hexdigest()


def names():
    return list(COPIED) + [f'NotoSans{region}-{weight}' for region in REGIONS for weight in WEIGHTS] + ['InterKeys']


def write_atomic(folder, name, write):
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=f'.{name}.', suffix='.part')
    os.close(handle)
    try:
        write(temporary)
        os.chmod(temporary, 0o644)
        os.replace(temporary, os.path.join(folder, name))
    except BaseException:
        os.unlink(temporary)
        raise


def face_index(collection_path, family):
    collection = TTCollection(collection_path, lazy=True)
    for index, font in enumerate(collection.fonts):
        if font['name'].getDebugName(1) == family:
            return index
    fail(f'{collection_path} has no face "{family}"')


def cut(source, index, points, target):
    """Writes the face `index` of `source` holding only `points`, with its names and features."""
    options = subset.Options()
    options.font_number = index
    # Keep the names, with the copyright and licence texts the font carries.
    options.name_IDs = ['*']
    options.name_languages = ['*']
    options.layout_features = ['*']
    options.notdef_outline = True
    options.recalc_timestamp = False
    font = subset.load_font(source, options)
    cutter = subset.Subsetter(options)
    cutter.populate(unicodes=points)
    cutter.subset(font)
    subset.save_font(font, target, options)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'src/app/functions/fonts/files')
    os.makedirs(folder, exist_ok=True)
    paths = sources()
    stamp = stamp_of(paths)
    stamp_path = os.path.join(folder, '.stamp')
    expected = [os.path.join(folder, f'{name}.ttf') for name in names()]
    try:
        with open(stamp_path, encoding='utf-8') as file:
            if file.read().strip() == stamp and all(os.path.isfile(path) for path in expected):
                return
    except OSError:
        pass
    if os.path.exists(stamp_path):
        os.unlink(stamp_path)

    def copy(source):
        def write(target):
            with open(source, 'rb') as src, open(target, 'wb') as out:
                out.write(src.read())
        return write

    for name, source in COPIED.items():
        write_atomic(folder, f'{name}.ttf', copy(source))
    points = coverage()
    for weight, source in WEIGHTS.items():
        for region, family in REGIONS.items():
            index = face_index(source, family)
            write_atomic(folder, f'NotoSans{region}-{weight}.ttf',
                         lambda target, s=source, i=index, r=region: cut(s, i, list(range(0x20, 0x7f)) + points[r], target))
            print(f'font-files: NotoSans{region}-{weight}.ttf', file=sys.stderr)
    write_atomic(folder, 'InterKeys.ttf', lambda target: cut(COPIED['InterVariable'], 0, key_caps(), target))
    print('font-files: InterKeys.ttf', file=sys.stderr)
    def write_stamp(target):
        with open(target, 'w', encoding='utf-8') as file:
            file.write(stamp + '\n')
    write_atomic(folder, '.stamp', write_stamp)


if __name__ == '__main__':
    main()
