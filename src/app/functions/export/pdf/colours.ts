/** The writer's fixed colours. */
export const fixedColours = {
  text: '#1b1e24',
  secondary: '#6b7280',
  rule: '#d1d5db',
  codeBackground: '#f3f4f6',
  link: '#0057d9',
} as const
