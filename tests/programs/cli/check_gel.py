#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""velmora-cli --gel writes an SVG that an XML parser accepts; its points sit where the axes'
own tick labels put the table's pI and mass, its bins count every record past the point
limit, and librsvg (when installed) turns it into a PNG."""
import math, os, random, shutil, subprocess, sys, tempfile
import xml.etree.ElementTree as ET

cli = sys.argv[1]
SVG = '{http://www.w3.org/2000/svg}'


def run(args, fasta):
    result = subprocess.run([cli] + args + [fasta], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result


def ticks(root, cls, position):
    found = {}
    for text in root.iter(SVG + 'text'):
        if text.get('class') == cls:
            found[float(text.get('data-value'))] = float(text.get(position))
    assert len(found) >= 2, (cls, found)
    return found


def between(value, ticks, scale):
    """Position of value by the two ticks around it (or the nearest two), on that scale."""
    keys = sorted(ticks)
    low = max([k for k in keys if k <= value] or keys[:1])
    high = min([k for k in keys if k > value] or keys[-1:])
    if high == low:
        low, high = keys[-2], keys[-1]
    f = (scale(value) - scale(low)) / (scale(high) - scale(low))
    return ticks[low] + f * (ticks[high] - ticks[low])


with tempfile.TemporaryDirectory() as tmp:
    # Hand-made records: acidic, basic and neutral, light and heavy, an odd id, one NA.
    fasta = os.path.join(tmp, 'hand.fa')
    with open(fasta, 'wb') as f:
        f.write(b'>acid&<x>\n' + b'DE' * 40 + b'\n>base\n' + b'KR' * 300 + b'\n'
                b'>mid\nACDEFGHIKLMNPQRSTVWY\n>none\n--\n>tiny\nGK\n'
                b'>long\n' + b'ACDEFGHIKLMNPQRSTVWYKKRRDE' * 200 + b'\n')
    svg = os.path.join(tmp, 'hand.svg')
    result = run(['-s', 'all', '--gel-set', 'Rodwell', '--gel', svg], fasta)
    assert result.returncode == 1, result  # the record without residues
    header, *rows = [line.split('\t') for line in result.stdout.decode().splitlines()]
    column = header.index('pI_Rodwell')
    root = ET.parse(svg).getroot()
    assert root.tag == SVG + 'svg', root.tag
    assert root.find(SVG + 'title').text == '2-D gel of %s, pK set Rodwell' % fasta
    xs = ticks(root, 'tick-x', 'x')
    ys = ticks(root, 'tick-y', 'y')
    points = [c for c in root.iter(SVG + 'circle') if c.get('class') == 'point']
    by_id = {c.find(SVG + 'title').text.split(': pI ')[0]: c for c in points}
    drawn = [r for r in rows if r[3] != 'NA']
    assert sorted(by_id) == sorted(r[0] for r in drawn), (sorted(by_id), drawn)
    for row in drawn:
        pI, kda = float(row[column]), float(row[3]) / 1000
        point = by_id[row[0]]
        assert min(xs) <= pI <= max(xs) and min(ys) <= kda <= max(ys), (row, xs, ys)
        x = between(pI, xs, lambda v: v)
        y = between(kda, ys, math.log10) - 4  # a label's baseline sits 4 below its line
        assert abs(float(point.get('cx')) - x) < 0.02, (row, point.get('cx'), x)
        assert abs(float(point.get('cy')) - y) < 0.02, (row, point.get('cy'), y)
    note = [t for t in root.iter(SVG + 'text') if t.get('class') == 'note'][0]
    assert note.get('data-missing') == '1' and '1 record with NA' in note.text, note.text

    # Past the limit: bins only, adding up to the records with residues, with their legend.
    big = os.path.join(tmp, 'big.fa')
    rng = random.Random(3)
    with open(big, 'w') as f:
        for i in range(7000):
            f.write('>r%d\n%s\n' % (i, ''.join(rng.choice('ACDEFGHIKLMNPQRSTVWY')
                                               for _ in range(rng.randint(3, 300)))))
        f.write('>na1\n\n>na2\n123\n')
    dense = os.path.join(tmp, 'big.svg')
    result = run(['--gel', dense, '-t', '4'], big)
    assert result.returncode == 1, result
    root = ET.parse(dense).getroot()
    bins = [r for r in root.iter(SVG + 'rect') if r.get('class') == 'bin']
    assert bins and not [c for c in root.iter(SVG + 'circle') if c.get('class') == 'point']
    assert sum(int(b.get('data-count')) for b in bins) == 7000
    assert int(root.get('data-drawn')) == 7000 and root.get('data-missing') == '2'
    assert any(t.text == 'records per bin' for t in root.iter(SVG + 'text'))

    converter = shutil.which('rsvg-convert')
    if converter:
        for picture in (svg, dense):
            png = picture[:-4] + '.png'
            subprocess.run([converter, '-o', png, picture], check=True)
            with open(png, 'rb') as f:
                assert f.read(8) == b'\x89PNG\r\n\x1a\n', png
print('ok')
