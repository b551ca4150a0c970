// Renders the parsed blocks of a guide.
import type { ComponentChildren } from 'preact';

import type { Block, Inline } from './markdown';

export function InlineView({ content }: { content: Inline[] }) {
  return (
    <>
      {content.map((part, index) => {
        switch (part.kind) {
          case 'text':
            return part.text;
          case 'code':
            return <code key={index}>{part.text}</code>;
          case 'kbd':
            return (
              <kbd key={index} class="keycap">
                {part.text}
              </kbd>
            );
          case 'strong':
            return (
              <strong key={index}>
                <InlineView content={part.children} />
              </strong>
            );
          case 'em':
            return (
              <em key={index}>
                <InlineView content={part.children} />
              </em>
            );
        }
      })}
    </>
  );
}

function BlockView({ block }: { block: Block }): ComponentChildren {
  switch (block.kind) {
    case 'heading':
      return block.level === 2 ? (
        <h2 id={block.id}>
          <InlineView content={block.content} />
        </h2>
      ) : (
        <h3 id={block.id}>
          <InlineView content={block.content} />
        </h3>
      );
    case 'rule':
      return <hr />;
    case 'code':
      return (
        <pre>
          <code>{block.text}</code>
        </pre>
      );
    case 'callout':
      return (
        <aside class={`help-callout ${block.callout ?? 'plain'}`}>
          {block.label && <div class="help-callout-label">{block.label}</div>}
          <Blocks blocks={block.blocks} />
        </aside>
      );
    case 'table':
      return (
        <div class="help-table-wrap">
          <table class="help-table">
            <thead>
              <tr>
                {block.header.map((cell, column) => (
                  <th key={column} style={block.align[column] ? { textAlign: block.align[column]! } : undefined}>
                    <InlineView content={cell} />
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {block.rows.map((row, index) => (
                <tr key={index}>
                  {row.map((cell, column) => (
                    <td key={column} style={block.align[column] ? { textAlign: block.align[column]! } : undefined}>
                      <InlineView content={cell} />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
    case 'list': {
      const items = block.items.map((item, index) => (
        <li key={index}>
          <InlineView content={item.content} />
          {item.children.length > 0 && <Blocks blocks={item.children} />}
        </li>
      ));
      return block.ordered ? <ol start={block.start}>{items}</ol> : <ul>{items}</ul>;
    }
    // A condition the build has not answered shows nothing; resolved guides hold none.
    case 'only':
      return null;
    case 'paragraph':
      return (
        <p>
          <InlineView content={block.content} />
        </p>
      );
  }
}

export function Blocks({ blocks }: { blocks: Block[] }) {
  return (
    <>
      {blocks.map((block, index) => (
        <BlockView key={index} block={block} />
      ))}
    </>
  );
}
