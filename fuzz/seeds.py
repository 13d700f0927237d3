#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into OUT/<target>/.

The seeds are a few hand-made inputs that reach the corners of each format, plus pieces of
the sample exports: whole documents and single conversations for the binding, message texts
for the Markdown and JSON tests, titles for the file names, and notes built from them for the
front matter. The archive loader gets archives of every form a run reads, damaged ones, and
the exports given, zipped when they are bare JSON. Usage: seeds.py OUT [EXPORT.json|.zip ...]
"""
import hashlib
import json
import os
import struct
import sys
import zlib

CONVERSATIONS = [
    '[]',
    '[null, {}]',
    '[{"title": 2024, "create_time": "12.5", "update_time": 12.9, "is_archived": true}]',
    '[{"title": "a", "title": "b", "conversation_id": "c1", "id": "ignored"}] trailing text',
    '[{"mapping": {"r": null, "r": {"id": "r", "message": null, "parent": null, "children": ["m", 1, null]},'
    ' "m": {"message": {"id": "m", "author": {"role": "user", "name": null, "metadata": {}},'
    ' "content": {"content_type": "text", "parts": ["hi \\ud83d\\ude00 \\u00e9", 1.5e3, true, null, [1, {"k": "v"}],'
    ' {"content_type": "image_asset_pointer", "size_bytes": 100}]}, "recipient": "all",'
    ' "metadata": {"model_slug": "x"}, "create_time": 1.0}, "parent": "r"}},'
    ' "current_node": "m", "conversation_id": "c2"}]',
    '[{"mapping": {"a": {"parent": "b"}, "b": {"parent": "a"}}, "current_node": "a"}]',
    '[{"create_time": "NaN"}]',
    '[{"create_time": 1e999}]',
    '[{"is_archived": null}]',
    '[{"title": "\\ud800 lone \\udc00"}]',
    '{"not": "an array"}',
    'null',
    '[{"title": "unterminated',
    '\ufeff[]',
    '[' * 255 + ']' * 255,
    '[{"x": ' + '[' * 254 + ']' * 254 + '}]',
]

MARKDOWN = [
    '# Title\n##### Five\n###### Six\n   ## Indented\n## Closed ##\n#\n',
    'Title\n=====\n\nMulti\n line\n---\n',
    '```\n# not a heading\n```\n> # quoted\n> ---\n    # indented code\n',
    '---\ntitle: x\n---\n# Heading\n',
    '---\nno closing line\n# x\n',
    '[ref]: /url\nText\n---\n',
    '- item\n  ---\n* # in a list\n1. x\n   ===\n',
    'a\r\nb\rc\n#\tTab\r\n',
    '<div>\n# html\n</div>\n\nx\n\u2028\n# sep\u2028arated\n',
    '> a\n===\n\nSetext \u0085 with separator\n---\n',
]

JSON_TEXTS = [
    '{}', ' {\n} ', '{"a": 1}', '{a: 1}', "{'a': 'b'}", '{a = 1; b = 2}', '{a => [1,,2;]}',
    '{"a": 1} // comment', '{placeholder}', '{} {}', '[1, 2]', '"string"', 'word {"a": 1}',
    '{/* c */ "a": # line\n 1}', '{"a": {"b": [true, false, null, -1.5e+3]}}', '{"u": "\\u00e9\\n"}',
    '{' * 300 + '}' * 300, '{"a":' + '[' * 254 + ']' * 254 + '}',
]

TITLES = [
    'Q&A: D&D rules?', 'd&d night', 'Rock & Roll', 'A &B', 'Time:  10:30', 'Version 2.0: notes',
    'Step 1: plan.', 'Notes...', '...', 'What is 2+2?', 'Plan 2024/25 (final)', 'a_b=c+d-e',
    '\U0001f389 Party', '\u4e2d\u6587\u6807\u9898', 'R\u00e9sum\u00e9 tips...', '', 'Line\nbreak.\n',
    'dots..\r\n', 'sep\u2028arated.\u2029', 'Title (1).md', 'Title(3).md', '.md', 'a.', 'x (007).md',
    'Report (12)', 'Title (2147483647).md', 'Title (2147483648).md', 'a\n.b', 'a.b(3)',
]

NOTES = [
    '',
    '---\nchatGPT_conversation_id: "abc"\nchatGPT_conversation_title: "A \\"quoted\\" \\\\ title"\n'
    'chatGPT_is_archived: false\nchatGPT_update_time: 2024-03-15T14:03:05-04:00\nchatGPT_dates:\n'
    '  - 2024-03-15\n  - 2024-03-16\ntags: chatGPT_conversation\n---\n*Chat started*\n',
    "\n \n---\nkey: 'it''s'\nlit: |\n  one\n\n  two\nchatGPT_conversation_index: True\n...\n",
    '---\nfirst: 1\n    indented: ignored\nkey with blank: ignored\nlast: lost\n',
    '\ufeff---\nkey: value\n---\n',
    '---\r\nkey: "\r\nx: y\u2028z\r\n---\r\n',
    '---- not\nkey: value\n',
]


ALPHA = json.dumps([{
    'title': 'Alpha plans', 'create_time': 1710511385, 'update_time': 1710514800,
    'mapping': {
        'r': {'id': 'r', 'message': None, 'parent': None, 'children': ['m1']},
        'm1': {'id': 'm1', 'message': {'id': 'm1', 'author': {'role': 'user', 'name': None, 'metadata': {}},
                                       'create_time': 1710511386, 'content': {'content_type': 'text',
                                                                              'parts': ['Hello']},
                                       'metadata': {}, 'recipient': 'all'},
               'parent': 'r', 'children': []},
    },
    'current_node': 'm1', 'conversation_id': 'conv-a', 'is_archived': False, 'id': 'conv-a',
}]) + '\n'

# The texts of "conversations.json" that the archive seeds add to those of the binding's.
ENTRY_TEXTS = [
    '', ' \n\t ', '[{"title": "a"}', '[{"title": "a\\x41"}]', '[{"title": "a\x01z"}]', '[{},]',
    '[/* none */]', '\ufeff[]', '{"title": "a"}', '"conversations"', '[1]', '[{"is_archived": "true"}]',
    '[{"mapping": []}]', '[{"mapping": {"n": {}, "n": {}}}]',
    '[{"mapping": {"n": {"message": {"content": {"parts": [{"k": 1, "k": 2}]}}}}}]',
    ALPHA + '} not JSON at all \udcff',
]

DEFLATED = 8


def deflate_raw(data):
    compressor = zlib.compressobj(1, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def deflate_in_blocks(data, level, strategy, step):
    """Raw deflate in many blocks: a flush of another kind after every step bytes, so that
    stored, fixed and dynamic blocks, empty ones among them, follow one another."""
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    flushes = [zlib.Z_SYNC_FLUSH, zlib.Z_FULL_FLUSH, zlib.Z_PARTIAL_FLUSH, zlib.Z_BLOCK, zlib.Z_NO_FLUSH]
    stream = b''
    for i, at in enumerate(range(0, len(data), step)):
        stream += compressor.compress(data[at:at + step]) + compressor.flush(flushes[i % len(flushes)])
    return stream + compressor.flush()


def as_bytes(data):
    return data.encode('utf-8', 'surrogateescape') if isinstance(data, str) else data


def entry(name, data, method=DEFLATED):
    """An entry of its data, stored (method 0) or deflated."""
    data = as_bytes(data)
    stored = deflate_raw(data) if method == DEFLATED else data
    return name.encode(), stored, method, len(data), zlib.crc32(data)


def raw_entry(name, stored, method, size):
    """An entry of bytes written as they are under any method code, with a CRC of 0."""
    return name.encode(), as_bytes(stored), method, size, 0


def zip_archive(entries, zip64=False, descriptors=False, wrong_crc=False, comment=b''):
    """The bytes of a ZIP archive: ZIP64 forces the ZIP64 fields and end records, descriptors
    moves CRC and sizes behind the data."""
    out = b''
    central = b''
    version = 45 if zip64 else 20
    flags = (1 << 11) | ((1 << 3) if descriptors else 0)
    dos_time, dos_date = 12 << 11, ((2024 - 1980) << 9) | (3 << 5) | 15
    for name, stored, method, size, crc in entries:
        crc ^= 0x5a5a5a5a if wrong_crc else 0
        offset = len(out)
        local_extra = struct.pack('<HHQQ', 1, 16, 0 if descriptors else size,
                                  0 if descriptors else len(stored)) if zip64 else b''
        if descriptors:
            sizes = (0, 0xffffffff, 0xffffffff) if zip64 else (0, 0, 0)
        else:
            sizes = (crc,) + ((0xffffffff, 0xffffffff) if zip64 else (len(stored), size))
        out += struct.pack('<IHHHHH', 0x04034b50, version, flags, method, dos_time, dos_date)
        out += struct.pack('<IIIHH', *sizes, len(name), len(local_extra)) + name + local_extra + stored
        if descriptors:
            out += struct.pack('<II', 0x08074b50, crc)
            out += struct.pack('<QQ' if zip64 else '<II', len(stored), size)
        central_extra = struct.pack('<HHQQQ', 1, 24, size, len(stored), offset) if zip64 else b''
        big = 0xffffffff
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, (3 << 8) | version, version, flags, method,
                               dos_time, dos_date, crc, big if zip64 else len(stored),
                               big if zip64 else size, len(name), len(central_extra), 0, 0, 0,
                               0o100644 << 16, big if zip64 else offset)
        central += name + central_extra
    central_offset = len(out)
    out += central
    count = len(entries)
    if zip64:
        end64 = len(out)
        out += struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, (3 << 8) | version, version, 0, 0, count, count,
                           len(central), central_offset)
        out += struct.pack('<IIQI', 0x07064b50, 0, end64, 1)
        count, size, offset = 0xffff, 0xffffffff, 0xffffffff
    else:
        size, offset = len(central), central_offset
    return out + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, size, offset, len(comment)) + comment


def damaged(archive, signature, offset, replacement):
    """The archive with bytes replaced at an offset from the last occurrence of a signature."""
    at = archive.rfind(signature) + offset
    return archive[:at] + replacement + archive[at + len(replacement):]


def archive_seeds():
    """Archives of every form a run reads and of the ways an archive fails."""
    alpha = as_bytes(ALPHA)
    good = zip_archive([entry('conversations.json', alpha)])
    deflated = deflate_raw(alpha)
    seeds = [
        alpha, b'', good[:len(good) // 2], good[:-10],
        damaged(good, b'PK\x01\x02', 2, b'X'),
        damaged(good, b'PK\x01\x02', 42, b'\xff\xff\xff\x7f'),
        zip_archive([raw_entry('conversations.json', b'\xff' * 64, DEFLATED, 500)]),
        zip_archive([raw_entry('conversations.json', deflated[:len(deflated) // 2], DEFLATED, len(alpha))]),
        zip_archive([raw_entry('conversations.json', alpha, 12, len(alpha))]),
        zip_archive([]),
        zip_archive([entry('export/conversations.json', alpha), entry('Conversations.json', alpha),
                     entry('conversations.json.bak', alpha)]),
        zip_archive([entry('export/conversations.json', 'not JSON'), entry('user.json', '{}', 0),
                     entry('conversations.json', alpha)], comment=b'an archive comment'),
        zip_archive([entry('conversations.json', alpha)], wrong_crc=True),
    ]
    for method in (0, DEFLATED):
        for zip64 in (False, True):
            for descriptors in (False, True):
                seeds.append(zip_archive([entry('conversations.json', alpha, method)], zip64, descriptors))
    for text in ENTRY_TEXTS + CONVERSATIONS:
        seeds.append(zip_archive([entry('conversations.json', text)]))
    return seeds


def strings_in(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for v in value:
            yield from strings_in(v)
    elif isinstance(value, dict):
        for v in value.values():
            yield from strings_in(v)


def message_texts(conversation):
    for node in (conversation.get('mapping') or {}).values():
        message = (node or {}).get('message') or {}
        content = message.get('content') or {}
        yield from strings_in(content.get('parts'))
        if isinstance(content.get('text'), str):
            yield content['text']


def note_for(title, conversation_id):
    def quoted(s):
        return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'
    return ('---\nchatGPT_conversation_id: ' + quoted(conversation_id or 'none') + '\n'
            'chatGPT_conversation_title: ' + quoted(title) + '\ntags: chatGPT_conversation\n---\n')


def write(out, target, data):
    if isinstance(data, str):
        data = data.encode('utf-8', 'surrogatepass')
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def deflate_seeds(texts):
    """Raw deflate streams of every kind zlib makes, and damaged ones; the first byte of a seed
    seeds the sizes of the pieces the check is fed."""
    seeds = []
    damage = ['06 00', '00 00 00 00 00', 'fc 00 00', '04 00 fe ff', '04 00 24 49 00', '04 00 24 e9 ff ff',
              '04 00 24 e9 ff 6d', '04 80 49 92 24 49 92 24 71 ff ff 93 11 00',
              '04 80 49 92 24 49 92 24 0f b4 ff ff c3 84', '02 7e ff ff', '0c c0 81 00 00 00 00 00 90 ff 6b 04 00']
    for text in damage:
        seeds.append(b'\x00' + bytes.fromhex(text))
    for n, text in enumerate(texts):
        data = as_bytes(text)
        for level, strategy in [(0, 0), (1, 0), (6, 0), (9, 0), (6, zlib.Z_FIXED), (6, zlib.Z_HUFFMAN_ONLY),
                                (6, zlib.Z_RLE)]:
            compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            stream = compressor.compress(data[: len(data) // 2]) + compressor.flush(zlib.Z_FULL_FLUSH)
            stream += compressor.compress(data[len(data) // 2:]) + compressor.flush()
            seeds.append(bytes([(n * 7 + level) % 256]) + stream)
    # A few streams longer than a block header may be, in many blocks, so that the check
    # meets blocks that begin inside a byte with more than a header's worth of bytes after it.
    data = b''.join(as_bytes(text) for text in texts)
    data = data + data[::-1] + data.swapcase() + data.swapcase()[::-1]
    for n, (level, strategy, step) in enumerate([(1, 0, 300), (6, 0, 700), (6, zlib.Z_FIXED, 500)]):
        seeds.append(bytes([n * 3]) + deflate_in_blocks(data, level, strategy, step))
    return seeds


def main():
    out = sys.argv[1]
    for text in CONVERSATIONS:
        write(out, 'fuzz_conversations', text)
    for text in MARKDOWN:
        write(out, 'fuzz_demote_headings', text)
    for text in JSON_TEXTS:
        write(out, 'fuzz_is_json', text)
    for text in TITLES:
        write(out, 'fuzz_filename', text)
    for text in NOTES:
        write(out, 'fuzz_front_matter', text)
    write(out, 'fuzz_conversations', b'[{"title": "\xff\xfe invalid bytes"}]')
    write(out, 'fuzz_front_matter', b'---\nkey: "\xc3\x28 invalid"\n---\n')
    for archive in archive_seeds():
        write(out, 'fuzz_export_archive', archive)
    for stream in deflate_seeds(CONVERSATIONS + MARKDOWN):
        write(out, 'fuzz_deflate_check', stream)

    for path in sys.argv[2:]:
        if not os.path.isfile(path):
            continue
        with open(path, 'rb') as f:
            raw = f.read()
        if path.endswith('.zip'):
            write(out, 'fuzz_export_archive', raw)
            continue
        write(out, 'fuzz_conversations', raw)
        write(out, 'fuzz_export_archive', zip_archive([entry('conversations.json', raw)]))
        for level, strategy, step in [(6, 0, 500), (1, 0, 2000), (6, zlib.Z_FIXED, 1000)]:
            stream = deflate_in_blocks(raw, level, strategy, step)
            write(out, 'fuzz_export_archive',
                  zip_archive([(b'conversations.json', stream, DEFLATED, len(raw), zlib.crc32(raw))]))
        try:
            conversations = json.loads(raw)
        except ValueError:
            continue
        if not isinstance(conversations, list):
            continue
        for c in conversations:
            if not isinstance(c, dict):
                continue
            write(out, 'fuzz_conversations', json.dumps([c], ensure_ascii=False))
            title = c.get('title') if isinstance(c.get('title'), str) else ''
            write(out, 'fuzz_filename', title)
            write(out, 'fuzz_front_matter', note_for(title, c.get('conversation_id') or c.get('id')))
            for text in message_texts(c):
                if not text.strip():
                    continue
                write(out, 'fuzz_demote_headings', text)
                if text.lstrip().startswith('{'):
                    write(out, 'fuzz_is_json', text)


if __name__ == '__main__':
    main()
