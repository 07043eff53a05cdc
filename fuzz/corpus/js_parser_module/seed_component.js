import { helper } from './helper.js';
export const count = 1;
$component(({ scope, label: text = 'x', nested: { deep } }) => {
  scope.count = 1;
  scope['b'] = `t${text}`;
  Object.assign(scope, { a: 2, [deep]: helper?.(deep) ?? null });
  setTimeout(async () => { for await (const x of scope.items) scope.t += x; });
  class Local { #p = 1; static { this.q = 2; } get p() { return #p in this ? this.#p : 0; } }
  label: for (let i = 0; i < 3; i++) { if (i) continue label; else break label; }
  try { throw new Error(/a[/]b/giu.source); } catch ({ message }) { scope.message = message; }
});
