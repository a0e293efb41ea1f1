#!/usr/bin/python3
"""Writes media_project.json: a project that names media from every place the
media walker reaches, including a stock sampler state ("MSMP") and a stock
SoundFont player state ("MSF2"), both base64 as the project file stores them.

Run again only to change the fixture: /usr/bin/python3 make_media_project.py
"""
import base64
import json
import struct


def field(key, payload):
    return key.encode() + struct.pack('<I', len(payload)) + payload


def chunk(tag, payload):
    return tag.encode() + struct.pack('<I', len(payload)) + payload


def sampler_blob(paths):
    out = b'MSMP' + struct.pack('<I', 1)
    out += chunk('GLOB', field('vmax', struct.pack('<i', 8)))
    for p in paths:
        out += chunk('ZONE', field('path', p.encode()) + field('root', struct.pack('<i', 48)))
    return out + chunk('END!', b'')


def soundfont_blob(path, version=2):
    words = [7, 9]
    out = b'MSF2' + struct.pack('<II', version, len(words)) + struct.pack('<%dI' % len(words), *words)
    out += struct.pack('<III', 1, 2, 3)
    raw = path.encode()
    return out + struct.pack('<I', len(raw)) + raw + b'TAIL'


def b64(b):
    return base64.b64encode(b).decode()


project = {
    'metadata': {'projectName': 'Media walk', 'tempo': 120},
    'tracks': [
        {'trackId': 0, 'clips': [
            {'kind': 'audio', 'filePath': 'Audio/Take 1.wav'},
            {'kind': 'pattern', 'filePath': '', 'patternId': 'p1', 'samplePath': 'Samples/Own.wav',
             'stepLanes': [{'assetPath': 'Samples/Lane A.wav'}, {'assetPath': 'C:\\Kits\\Lane B.wav'}]},
        ]},
        {'trackId': 1, 'clips': [{'kind': 'audio', 'filePath': 'D:/Old/Song/Audio/Missing.wav'}]},
    ],
    'arrangements': [
        {'id': 'a2', 'name': 'Arrangement 2', 'tracks': [
            {'trackId': 0, 'clips': [{'kind': 'audio', 'filePath': 'Audio/Take 1.wav'}]}]},
    ],
    'patterns': [
        {'id': 'p1', 'samplePath': 'Samples/Pattern.wav', 'stepLanes': [{'assetPath': 'Samples/Pattern Lane.wav'}]},
    ],
    'assetBin': [{'path': 'Audio/Bin.wav', 'name': 'Bin'}],
    'padKit': {'pads': [{'padIndex': 0, 'filePath': 'Pads/Kick.wav'}, {'padIndex': 1, 'filePath': 'Pads/Snare.wav'}]},
    'plugins': [
        {'refId': 1, 'path': '/usr/lib/vst/NotMedia.so', 'role': 'instrument', 'stockUid': 'morvellan.sampler',
         'stateChunk': b64(sampler_blob(['Zones/Low.wav', 'E:\\Zones\\High.wav']))},
        {'refId': 2, 'role': 'instrument', 'stockUid': 'Morvellan.Sampler',
         'stateChunk': b64(sampler_blob(['Zones/Ignored.wav']))},
        {'refId': 3, 'role': 'instrument', 'stockUid': 'morvellan.sampler', 'stateChunk': b64(b'not a sampler state')},
        {'refId': 4, 'role': 'instrument', 'stockUid': 'morvellan.soundfont',
         'stateChunk': b64(soundfont_blob('SoundFonts/Piano.sf2'))},
        {'refId': 5, 'role': 'instrument', 'stockUid': 'morvellan.soundfont',
         'stateChunk': b64(soundfont_blob('SoundFonts/Skipped.sf2', version=3))},
    ],
}

with open('media_project.json', 'w') as f:
    json.dump(project, f, indent=1, sort_keys=True)
