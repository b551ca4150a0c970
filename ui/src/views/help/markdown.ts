// The small Markdown dialect of the guides, parsed into blocks the Help view renders.
export type Inline =
  | { kind: 'text'; text: string }
  | { kind: 'code'; text: string }
  | { kind: 'kbd'; text: string }
  | { kind: 'strong'; children: Inline[] }
  | { kind: 'em'; children: Inline[] };

export type Align = 'left' | 'right' | 'center' | null;
export type CalloutKind = 'note' | 'tip' | 'important';

export interface ListItem {
  content: Inline[];
  children: Block[];
}

export type Block =
  | { kind: 'heading'; level: 2 | 3; id: string; content: Inline[] }
  | { kind: 'rule' }
  | { kind: 'code'; text: string }
  | { kind: 'callout'; callout: CalloutKind | null; label: string | null; blocks: Block[] }
  | { kind: 'table'; align: Align[]; header: Inline[][]; rows: Inline[][][] }
  | { kind: 'list'; ordered: boolean; start: number; items: ListItem[] }
  | { kind: 'paragraph'; content: Inline[] }
  // Shown only when the build offers what the condition names ("::: if videos" … ":::").
  | { kind: 'only'; condition: string; blocks: Block[] };

const ESCAPABLE = new Set(['\\', '`', '*', '_', '<', '>', '|', '[', ']', '#', '!', '-']);
const FENCE = /^\s*```/;
const HEADING = /^(#{1,6})\s+(.*?)\s*#*\s*$/;
const RULE = /^\s*([-*])(\s*\1){2,}\s*$/;
const LIST_ITEM = /^(\s*)([-*+]|\d{1,3}[.)])\s+(.*)$/;
const ONLY_OPEN = /^\s*:::\s*if\s+(.+?)\s*$/;
const ONLY_CLOSE = /^\s*:::\s*$/;
const TABLE_SEPARATOR = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

export function anchorId(text: string): string {
  const id = text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return id || 'section';
}

function isWordChar(char: string | undefined): boolean {
  return char !== undefined && /[\p{L}\p{N}]/u.test(char);
}

export function parseInline(source: string): Inline[] {
  const out: Inline[] = [];
  let text = '';
  const flush = () => {
    if (text) out.push({ kind: 'text', text });
    text = '';
  };
  let index = 0;
  while (index < source.length) {
    const char = source[index];
    const next = source[index + 1];
    if (char === '\\' && next !== undefined && ESCAPABLE.has(next)) {
      text += next;
      index += 2;
      continue;
    }
    if (char === '`') {
      const end = source.indexOf('`', index + 1);
      if (end > index) {
        flush();
        out.push({ kind: 'code', text: source.slice(index + 1, end) });
        index = end + 1;
        continue;
      }
    }
    if (source.startsWith('<kbd>', index)) {
      const end = source.indexOf('</kbd>', index + 5);
      if (end > 0) {
        flush();
        out.push({ kind: 'kbd', text: source.slice(index + 5, end).replace(/<[^>]*>/g, '') });
        index = end + 6;
        continue;
      }
    }
    const pair = source.slice(index, index + 2);
    if ((pair === '**' || pair === '__') && source[index + 2] !== undefined && !/\s/.test(source[index + 2])) {
      const end = source.indexOf(pair, index + 2);
      if (end > index + 2) {
        flush();
        out.push({ kind: 'strong', children: parseInline(source.slice(index + 2, end)) });
        index = end + 2;
        continue;
      }
    }
    if (char === '*' && next !== undefined && !/\s/.test(next)) {
      const end = source.indexOf('*', index + 1);
      if (end > index + 1) {
        flush();
        out.push({ kind: 'em', children: parseInline(source.slice(index + 1, end)) });
        index = end + 1;
        continue;
      }
    }
    if (char === '_' && !isWordChar(source[index - 1]) && next !== undefined && !/\s/.test(next)) {
      let end = source.indexOf('_', index + 1);
      while (end > 0 && isWordChar(source[end + 1])) end = source.indexOf('_', end + 1);
      if (end > index + 1) {
        flush();
        out.push({ kind: 'em', children: parseInline(source.slice(index + 1, end)) });
        index = end + 1;
        continue;
      }
    }
    text += char;
    index += 1;
  }
  flush();
  return out;
}

// Table cells split at "|" outside code spans; "\|" is a literal bar.
function splitCells(line: string): string[] {
  let body = line.trim();
  if (body.startsWith('|')) body = body.slice(1);
  if (body.endsWith('|') && !body.endsWith('\\|')) body = body.slice(0, -1);
  const cells: string[] = [];
  let current = '';
  let inCode = false;
  for (let index = 0; index < body.length; index += 1) {
    const char = body[index];
    if (char === '\\' && body[index + 1] === '|') {
      current += '\\|';
      index += 1;
    } else if (char === '`') {
      inCode = !inCode;
      current += char;
    } else if (char === '|' && !inCode) {
      cells.push(current.trim());
      current = '';
    } else current += char;
  }
  cells.push(current.trim());
  return cells;
}

function alignOf(cell: string): Align {
  const left = cell.startsWith(':');
  const right = cell.endsWith(':');
  if (left && right) return 'center';
  if (right) return 'right';
  if (left) return 'left';
  return null;
}

function startsBlock(line: string, nextLine: string | undefined): boolean {
  return (
    FENCE.test(line) ||
    ONLY_OPEN.test(line) ||
    ONLY_CLOSE.test(line) ||
    HEADING.test(line) ||
    RULE.test(line) ||
    line.trimStart().startsWith('>') ||
    LIST_ITEM.test(line) ||
    (line.trimStart().startsWith('|') && nextLine !== undefined && TABLE_SEPARATOR.test(nextLine))
  );
}

const CALLOUT_LABEL = /^(?:\*\*|__)?(Note|Tip|Important)(?::(?:\*\*|__)|(?:\*\*|__):|:)\s*/;

function parseCallout(lines: string[]): Block {
  const inner = lines.map((line) => line.trimStart().replace(/^>\s?/, ''));
  // The first paragraph may open with a label, plain or bold.
  const at = inner.findIndex((line) => line.trim() !== '');
  const label = at < 0 ? null : CALLOUT_LABEL.exec(inner[at].trim());
  if (label) {
    inner[at] = inner[at].trim().slice(label[0].length);
    return {
      kind: 'callout',
      callout: label[1].toLowerCase() as CalloutKind,
      label: label[1],
      blocks: parseBlocks(inner),
    };
  }
  return { kind: 'callout', callout: null, label: null, blocks: parseBlocks(inner) };
}

function isOrderedItem(line: string): boolean {
  return /\d/.test(LIST_ITEM.exec(line)?.[2] ?? '');
}

function indentOf(line: string): number {
  return line.length - line.trimStart().length;
}

// A run of list lines into nested lists; an item's deeper lines become lists inside it.
function parseList(lines: string[]): Block {
  type Open = { indent: number; list: Extract<Block, { kind: 'list' }> };
  const stack: Open[] = [];
  let root: Extract<Block, { kind: 'list' }> | null = null;
  const texts = new Map<ListItem, string>();
  let last: ListItem | null = null;
  for (const line of lines) {
    if (line.trim() === '') continue;
    const item = LIST_ITEM.exec(line);
    if (!item) {
      if (last) texts.set(last, `${texts.get(last)} ${line.trim()}`);
      continue;
    }
    const indent = item[1].length;
    const ordered = /\d/.test(item[2]);
    const entry: ListItem = { content: [], children: [] };
    texts.set(entry, item[3]);
    while (stack.length > 1 && stack[stack.length - 1].indent > indent) stack.pop();
    const top = stack[stack.length - 1];
    if (!top) {
      root = { kind: 'list', ordered, start: ordered ? parseInt(item[2], 10) : 1, items: [entry] };
      stack.push({ indent, list: root });
    } else if (indent > top.indent && last) {
      const nested: Extract<Block, { kind: 'list' }> = {
        kind: 'list',
        ordered,
        start: ordered ? parseInt(item[2], 10) : 1,
        items: [entry],
      };
      last.children.push(nested);
      stack.push({ indent, list: nested });
    } else top.list.items.push(entry);
    last = entry;
  }
  for (const [entry, text] of texts) entry.content = parseInline(text);
  return root!;
}

export function parseBlocks(lines: string[]): Block[] {
  const blocks: Block[] = [];
  let index = 0;
  while (index < lines.length) {
    const line = lines[index];
    if (line.trim() === '') {
      index += 1;
      continue;
    }
    if (FENCE.test(line)) {
      const end = lines.findIndex((other, at) => at > index && FENCE.test(other));
      const stop = end < 0 ? lines.length : end;
      blocks.push({ kind: 'code', text: lines.slice(index + 1, stop).join('\n') });
      index = stop + 1;
      continue;
    }
    const only = ONLY_OPEN.exec(line);
    if (only) {
      const end = lines.findIndex((other, at) => at > index && ONLY_CLOSE.test(other));
      const stop = end < 0 ? lines.length : end;
      blocks.push({
        kind: 'only',
        condition: only[1].toLowerCase(),
        blocks: parseBlocks(lines.slice(index + 1, stop)),
      });
      index = stop + 1;
      continue;
    }
    if (ONLY_CLOSE.test(line)) {
      index += 1;
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      const level = heading[1].length <= 2 ? 2 : 3;
      blocks.push({ kind: 'heading', level, id: anchorId(heading[2]), content: parseInline(heading[2]) });
      index += 1;
      continue;
    }
    if (RULE.test(line)) {
      blocks.push({ kind: 'rule' });
      index += 1;
      continue;
    }
    if (line.trimStart().startsWith('>')) {
      const start = index;
      while (index < lines.length && lines[index].trimStart().startsWith('>')) index += 1;
      blocks.push(parseCallout(lines.slice(start, index)));
      continue;
    }
    if (line.trimStart().startsWith('|') && index + 1 < lines.length && TABLE_SEPARATOR.test(lines[index + 1])) {
      const header = splitCells(line);
      const align = splitCells(lines[index + 1]).map(alignOf);
      index += 2;
      const rows: Inline[][][] = [];
      while (index < lines.length && lines[index].trimStart().startsWith('|')) {
        const cells = splitCells(lines[index]);
        rows.push(header.map((_, column) => parseInline(cells[column] ?? '')));
        index += 1;
      }
      blocks.push({
        kind: 'table',
        align: header.map((_, column) => align[column] ?? null),
        header: header.map(parseInline),
        rows,
      });
      continue;
    }
    if (LIST_ITEM.test(line)) {
      const start = index;
      const base = indentOf(line);
      const ordered = isOrderedItem(line);
      // Deeper lines belong to the list; at its own depth only items of the same kind do.
      const continues = (other: string) =>
        indentOf(other) > base ||
        (LIST_ITEM.test(other) && indentOf(other) === base && isOrderedItem(other) === ordered);
      index += 1;
      while (index < lines.length) {
        const current = lines[index];
        if (current.trim() === '') {
          const after = lines.slice(index + 1).find((other) => other.trim() !== '');
          if (after !== undefined && continues(after)) {
            index += 1;
            continue;
          }
          break;
        }
        if (continues(current)) {
          index += 1;
          continue;
        }
        if (startsBlock(current, lines[index + 1])) break;
        index += 1;
      }
      blocks.push(parseList(lines.slice(start, index)));
      continue;
    }
    const start = index;
    index += 1;
    while (index < lines.length && lines[index].trim() !== '' && !startsBlock(lines[index], lines[index + 1]))
      index += 1;
    blocks.push({
      kind: 'paragraph',
      content: parseInline(
        lines
          .slice(start, index)
          .map((part) => part.trim())
          .join(' '),
      ),
    });
  }
  return blocks;
}

export function parseMarkdown(source: string): Block[] {
  return parseBlocks(source.replace(/\r/g, '').split('\n'));
}

export function inlineText(content: Inline[]): string {
  return content.map((part) => ('children' in part ? inlineText(part.children) : part.text)).join('');
}

export function plainText(blocks: Block[]): string {
  const parts: string[] = [];
  for (const block of blocks) {
    switch (block.kind) {
      case 'heading':
      case 'paragraph':
        parts.push(inlineText(block.content));
        break;
      case 'code':
        parts.push(block.text);
        break;
      case 'callout':
        if (block.label) parts.push(`${block.label}:`);
        parts.push(plainText(block.blocks));
        break;
      case 'only':
        parts.push(plainText(block.blocks));
        break;
      case 'table':
        parts.push(block.header.map(inlineText).join(' '));
        for (const row of block.rows) parts.push(row.map(inlineText).join(' '));
        break;
      case 'list':
        for (const item of block.items) parts.push(inlineText(item.content), plainText(item.children));
        break;
      case 'rule':
        break;
    }
  }
  return parts.filter(Boolean).join(' ').replace(/\s+/g, ' ').trim();
}
